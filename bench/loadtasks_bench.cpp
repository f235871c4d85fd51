// Loading 1,000 tasks against one plain read of the same TIKORA.INI: the
// profile functions keep a parsed copy, so the load costs about one read of
// the file plus the per-task work, not one read per key.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "tikora.h"
#include "win16/testing.h"

namespace {

// The task file: a thousand tasks, some with longer titles, some whose
// program or arguments hold a dot (so the file-type check looks further),
// with every task's hour moved by shift. The lines are laid out as the
// program writes them (two-digit times).
std::string TaskFileText(int shift) {
    std::ostringstream ini;
    ini << "[Options]\nWarning=0\n[Tasks]\n" << std::setfill('0');
    for (int i = 0; i < 1000; ++i) {
        if (i % 3 == 0) ini << "Nightly copy of the home directory, number " << i;
        else ini << "Task number " << i;
        ini << "=0xfff,0x3e," << std::setw(2) << ((i + shift) % 24) << ":" << std::setw(2)
            << i % 60 << ",00,0,7,0,";
        if (i % 4 == 1) ini << "/usr/local/bin/rotate.sh --keep " << i;
        else if (i % 4 == 2) ini << "tar czf /var/backups/home-" << i << ".tgz /home";
        else ini << "/usr/bin/backup --set " << i;
        ini << "\n";
    }
    return ini.str();
}

std::string MakeWindowsDirectory() {
    static std::string dir;
    if (!dir.empty()) return dir;
    // In memory where there is such a file system: the figures are of this
    // code, not of the disk's write-back racing the reads.
    char shm[] = "/dev/shm/tikora-bench-XXXXXX", tmp[] = "/tmp/tikora-bench-XXXXXX";
    const char *made = mkdtemp(shm);
    dir = made ? made : mkdtemp(tmp);
    setenv("WINDIR", dir.c_str(), 1);
    std::ofstream(dir + "/TIKORA.INI") << TaskFileText(0);
    std::ofstream(dir + "/WIN.INI") << "[windows]\nprograms=exe sh\n";
    return dir;
}

// The first load of a program: nothing of either file is held yet.
void BM_FirstLoad(benchmark::State &state) {
    MakeWindowsDirectory();
    Warning = 0;
    Logging = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WritePrivateProfileString(nullptr, nullptr, nullptr, "TIKORA.INI");  // forget what was read
        state.ResumeTiming();
        TaskTableHandle table = LoadTasks();
        benchmark::DoNotOptimize(table);
    }
    state.counters["tasks"] = TaskCount;
}
BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMicrosecond);

// Another program rewrote the file in place before every load, changing
// every task, taking turns with two texts. The texts differ in length, so
// the change shows even within one tick of the file system's clock.
void BM_LoadTasksAfterEveryTaskChanged(benchmark::State &state) {
    const std::string texts[2] = {TaskFileText(0), TaskFileText(1) + "; every hour moved\n"};
    std::string path = MakeWindowsDirectory() + "/TIKORA.INI";
    Warning = 0;
    Logging = 0;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(path, std::ios::trunc) << texts[turn ^= 1];
        state.ResumeTiming();
        TaskTableHandle table = LoadTasks();
        benchmark::DoNotOptimize(table);
    }
    state.counters["tasks"] = TaskCount;
}
BENCHMARK(BM_LoadTasksAfterEveryTaskChanged)->Unit(benchmark::kMicrosecond);

void BM_PlainReadOfTheFile(benchmark::State &state) {
    std::string path = MakeWindowsDirectory() + "/TIKORA.INI";
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        benchmark::DoNotOptimize(s.str());
    }
}
BENCHMARK(BM_PlainReadOfTheFile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    static char name[] = "loadtasks_bench";
    static char *args[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    win16::InitApplication(1, args);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(MakeWindowsDirectory());
    return 0;
}
