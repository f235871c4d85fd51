// The log viewer on a large activity log, side by side with `wc -l` of the
// same file in one run: how long opening the viewer and painting the log's
// end takes, how long the reload after one appended entry takes, and how
// much memory the loaded log holds against the file's size.
//   viewer_bench [lines (1000000)] [rounds (5)]
// Runs headless (Qt's offscreen platform) unless QT_QPA_PLATFORM is set.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tikora.h"
#include "win16/testing.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// A value of /proc/self/status in bytes ("VmRSS", "VmHWM").
long StatusBytes(const char *key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1) * 1024;
    return -1;
}

// Resets the peak that VmHWM reports to what is resident now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Entries as the scheduler writes them: a time text, a message, CR LF.
void WriteLog(const std::string &path, long lines) {
    static const char *const kMessages[] = {
        "`/usr/bin/backup --set %ld' started.",
        "Task `nightly %ld' completed.",
        "Window `xterm %ld' created.",
        "Window `xterm %ld' destroyed.",
    };
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    for (long i = 0; i < lines; ++i) {
        std::fprintf(f, "Wed Dec 16 %02ld:%02ld:%02ld 2026: ", (i / 3600) % 24, (i / 60) % 60, i % 60);
        std::fprintf(f, kMessages[i % 4], i);
        std::fputs("\r\n", f);
    }
    std::fclose(f);
}

// Wall time of `wc -l path`, its output thrown away.
double TimeWc(const std::string &path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char *argv[] = {"wc", "-l", path.c_str(), nullptr};
    auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "wc", &actions, nullptr, const_cast<char **>(argv), environ) != 0) {
        std::perror("wc");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double t = Seconds(start);
    posix_spawn_file_actions_destroy(&actions);
    return t;
}

// Serves the queue as the main loop would, paints included.
void Drain() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

// Opens the viewer as the View command does and shows the log's end.
HWND OpenAtTheEnd(HWND main) {
    HWND v = LogViewerWindow = OpenLogViewer(main);
    if (!v) {
        std::fprintf(stderr, "the viewer did not open\n");
        std::exit(1);
    }
    SendMessage(v, WM_VSCROLL, SB_BOTTOM, 0);
    Drain();
    return v;
}

// One entry appended; the viewer's next paint reloads and shows it.
void AppendAndRepaint(HWND v, long n) {
    AppendLog("Task `appended " + std::to_string(n) + "' completed.");
    Drain();
    if (LogChanged) {
        std::fprintf(stderr, "the viewer did not reload\n");
        std::exit(1);
    }
}

void Close(HWND v) {
    DestroyWindow(v);
    malloc_trim(0);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char templ[] = "/tmp/tikora-viewer-bench-XXXXXX";
    std::string dir = mkdtemp(templ);
    setenv("WINDIR", dir.c_str(), 1);
    std::ofstream(dir + "/TIKORA.INI") << "[Options]\nWindowPos=10,10,810,610\n";
    std::ofstream(dir + "/WIN.INI") << "[windows]\nprograms=exe sh\n";
    std::string path = dir + "/tikora.log";

    win16::InitApplication(argc, argv);
    // Nobody is there to answer a message box: each is told and passed.
    win16::SetMessageBoxHook([](HWND, const std::string &text, const std::string &, UINT) {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return IDOK;
    });
    Logging = 1;
    LogFileName = "tikora.log";
    ErrorLevel = 1;
    HWND main = CreateMainWindow(reinterpret_cast<HINSTANCE>(0x5000));
    if (!main) return 1;

    // Everything but the log's size warmed up: fonts, window, scroll bars.
    WriteLog(path, 100);
    HWND v = OpenAtTheEnd(main);
    AppendAndRepaint(v, 0);
    Close(v);

    WriteLog(path, lines);
    struct stat st{};
    stat(path.c_str(), &st);
    double size = double(st.st_size);

    // Memory: what opening and one reload add to the process.
    long base = StatusBytes("VmRSS");
    ResetPeak();
    v = OpenAtTheEnd(main);
    long open = StatusBytes("VmRSS") - base;
    long openPeak = StatusBytes("VmHWM") - base;
    ResetPeak();
    AppendAndRepaint(v, 1);
    long reload = StatusBytes("VmRSS") - base;
    long reloadPeak = StatusBytes("VmHWM") - base;
    Close(v);

    // Time: each round runs wc -l and the viewer on the same file, one after the other.
    std::vector<double> wcOpen, viewerOpen, wcReload, viewerReload, loadOnly;
    for (int r = 0; r < rounds; ++r) {
        wcOpen.push_back(TimeWc(path));
        auto start = Clock::now();
        v = OpenAtTheEnd(main);
        viewerOpen.push_back(Seconds(start));
        start = Clock::now();
        AppendAndRepaint(v, 2 + r);
        viewerReload.push_back(Seconds(start));
        wcReload.push_back(TimeWc(path));
        Close(v);
        start = Clock::now();
        LogTextHandle text;
        AcquireLogText(&text);
        loadOnly.push_back(Seconds(start));
        ReleaseLogText(text);
        malloc_trim(0);
    }
    DestroyWindow(main);

    std::printf("log: %ld lines, %.1f MB; median of %d rounds\n", lines, size / 1e6, rounds);
    std::printf("%-34s %9s %9s %7s\n", "", "viewer", "wc -l", "ratio");
    std::printf("%-34s %7.1fms %7.1fms %6.1fx\n", "open and paint the end", Median(viewerOpen) * 1e3,
                Median(wcOpen) * 1e3, Median(viewerOpen) / Median(wcOpen));
    std::printf("%-34s %7.1fms %7.1fms %6.1fx\n", "reload after one appended entry", Median(viewerReload) * 1e3,
                Median(wcReload) * 1e3, Median(viewerReload) / Median(wcReload));
    std::printf("%-34s %7.1fms %7.1fms %6.1fx\n", "  of which reading the text", Median(loadOnly) * 1e3,
                Median(wcOpen) * 1e3, Median(loadOnly) / Median(wcOpen));
    std::printf("%-34s %8.2fx (peak %.2fx)\n", "memory after opening / file size", open / size, openPeak / size);
    std::printf("%-34s %8.2fx (peak %.2fx)\n", "memory after the reload / file size", reload / size,
                reloadPeak / size);

    unlink(path.c_str());
    std::string rm = "rm -rf '" + dir + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
