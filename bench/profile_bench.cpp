// What the profile cache buys: a scheduler loading 1,000 tasks reads one
// file 1,000 times through GetPrivateProfileString. Compared with one plain
// read of the same file: each read looking at the file, the reads as one
// batch or one event-loop turn (one look), and with the file changed before
// each batch (so the first read of a batch parses it again).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "win16/kernel.h"

namespace {

constexpr int kEntries = 1000;

// A Windows directory with a TIKORA.INI of kEntries tasks, for the whole run.
class TaskFile {
public:
    TaskFile() {
        char pattern[] = "/tmp/profile-bench-XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("WINDIR", dir_.c_str(), 1);
        path_ = dir_ + "/TIKORA.INI";
        std::ofstream out(path_);
        out << "[Options]\nLogging=1\n\n[Tasks]\n";
        for (int i = 0; i < kEntries; ++i) {
            keys_.push_back("Task number " + std::to_string(i));
            out << keys_.back() << "=0xfff,0x3e,07:30,00,0,7,0,/usr/bin/backup --volume " << i << "\n";
        }
    }
    ~TaskFile() { std::filesystem::remove_all(dir_); }
    const std::string &path() const { return path_; }
    const std::vector<std::string> &keys() const { return keys_; }
    void Touch() const {
        // A new modification time each time, as an edit by another program
        // would give; the file keeps its size, so every benchmark reads the same.
        static long tick = 0;
        timespec times[2] = {{0, UTIME_OMIT}, {1000000 + ++tick, 0}};
        utimensat(AT_FDCWD, path_.c_str(), times, 0);
    }

private:
    std::string dir_, path_;
    std::vector<std::string> keys_;
};

const TaskFile &File() {
    static TaskFile file;
    return file;
}

void ReadAllTasks(const TaskFile &file) {
    char buf[256];
    for (const std::string &key : file.keys()) {
        GetPrivateProfileString("Tasks", key.c_str(), "", buf, sizeof buf, "TIKORA.INI");
        benchmark::DoNotOptimize(buf);
    }
}

void BM_ThousandProfileReads(benchmark::State &state) {
    const TaskFile &file = File();
    ReadAllTasks(file);  // the first batch of the run parses the file
    for (auto _ : state) ReadAllTasks(file);
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ThousandProfileReads)->Unit(benchmark::kMicrosecond);

void BM_OnePlainFileRead(benchmark::State &state) {
    const TaskFile &file = File();
    for (auto _ : state) {
        std::ifstream in(file.path());
        std::stringstream ss;
        ss << in.rdbuf();
        benchmark::DoNotOptimize(ss.str());
    }
}
BENCHMARK(BM_OnePlainFileRead)->Unit(benchmark::kMicrosecond);

void BM_ThousandProfileReadsAfterAnEdit(benchmark::State &state) {
    const TaskFile &file = File();
    for (auto _ : state) {
        state.PauseTiming();
        file.Touch();
        state.ResumeTiming();
        ReadAllTasks(file);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ThousandProfileReadsAfterAnEdit)->Unit(benchmark::kMicrosecond);

// The same reads as one batch (what LoadTasks does): one look at the file.
void BM_ThousandProfileReadsInABatch(benchmark::State &state) {
    const TaskFile &file = File();
    for (auto _ : state) {
        win16::ProfileBatch batch;
        ReadAllTasks(file);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ThousandProfileReadsInABatch)->Unit(benchmark::kMicrosecond);

void BM_ThousandProfileReadsInABatchAfterAnEdit(benchmark::State &state) {
    const TaskFile &file = File();
    for (auto _ : state) {
        state.PauseTiming();
        file.Touch();
        state.ResumeTiming();
        win16::ProfileBatch batch;
        ReadAllTasks(file);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ThousandProfileReadsInABatchAfterAnEdit)->Unit(benchmark::kMicrosecond);

void BM_TaskWrite(benchmark::State &state) {
    const TaskFile &file = File();
    int i = 0;
    for (auto _ : state) {
        std::string value = "0xfff,0x3e,07:30,00,0,7,0,/usr/bin/backup --run " + std::to_string(i++);
        WritePrivateProfileString("Tasks", file.keys()[size_t(i) % kEntries].c_str(), value.c_str(), "TIKORA.INI");
    }
}
BENCHMARK(BM_TaskWrite)->Unit(benchmark::kMicrosecond);

// Last, because from the first turn on the process counts as one with an
// event loop: the reads of one message's handling, a turn each.
void BM_ThousandProfileReadsInOneTurn(benchmark::State &state) {
    const TaskFile &file = File();
    for (auto _ : state) {
        win16::ProfileNewTurn();
        ReadAllTasks(file);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ThousandProfileReadsInOneTurn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
