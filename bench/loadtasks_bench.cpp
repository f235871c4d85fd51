// Loading 1,000 tasks against one plain read of the same TIKORA.INI: the
// profile functions keep a parsed copy, so the load costs about one read of
// the file plus the per-task work, not one read per key.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tikora.h"

namespace {

std::string MakeWindowsDirectory() {
    static std::string dir;
    if (!dir.empty()) return dir;
    char templ[] = "/tmp/tikora-bench-XXXXXX";
    dir = mkdtemp(templ);
    setenv("WINDIR", dir.c_str(), 1);
    std::ofstream ini(dir + "/TIKORA.INI");
    ini << "[Options]\nWarning=0\n[Tasks]\n";
    for (int i = 0; i < 1000; ++i)
        ini << "Task number " << i << "=0xfff,0x3e," << (i % 24) << ":" << (i % 60)
            << ",00,0,7,0,/usr/bin/backup --set " << i << "\n";
    std::ofstream(dir + "/WIN.INI") << "[windows]\nprograms=exe sh\n";
    return dir;
}

void BM_LoadTasks(benchmark::State &state) {
    MakeWindowsDirectory();
    Warning = 0;
    Logging = 0;
    for (auto _ : state) {
        TaskTableHandle table = LoadTasks();
        benchmark::DoNotOptimize(table);
    }
    state.counters["tasks"] = TaskCount;
}
BENCHMARK(BM_LoadTasks)->Unit(benchmark::kMicrosecond);

// The file changed on disk before every load: the load reads it once again.
void BM_LoadTasksAfterTheFileChanged(benchmark::State &state) {
    std::string path = MakeWindowsDirectory() + "/TIKORA.INI";
    Warning = 0;
    Logging = 0;
    long tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        timespec times[2] = {{0, UTIME_OMIT}, {1000000 + ++tick, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        state.ResumeTiming();
        TaskTableHandle table = LoadTasks();
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_LoadTasksAfterTheFileChanged)->Unit(benchmark::kMicrosecond);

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
