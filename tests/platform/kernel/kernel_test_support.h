// What the kernel tests share: a private temporary Windows directory per
// test, and small file helpers.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tempdir.h"
#include "win16/kernel.h"
#include "win16/testing.h"

namespace kerneltest {

using testsupport::TempDir;

// How another process may change a profile file "[S]\nK=aaaaa\n" that this
// one has read: each edit and the value K has afterwards.
struct ForeignEdit {
    const char *name;                        // row name
    void (*edit)(const std::string &path);  // the other process's change
    const char *expected;                    // K after it, "<missing>" when gone
};

inline void InPlaceLonger(const std::string &path) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "[S]\nK=a much longer value\n";
}
inline void RenamedSameSize(const std::string &path) {
    std::string temp = path + ".new";
    std::ofstream(temp, std::ios::binary) << "[S]\nK=bbbbb\n";
    rename(temp.c_str(), path.c_str());
}
inline void InPlaceSameSizeLater(const std::string &path) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "[S]\nK=ccccc\n";
    struct timespec times[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}
inline void Deleted(const std::string &path) { unlink(path.c_str()); }

inline const ForeignEdit kForeignEdits[] = {
    {"InPlaceLonger", InPlaceLonger, "a much longer value"},
    {"RenamedSameSize", RenamedSameSize, "bbbbb"},
    {"InPlaceSameSizeLater", InPlaceSameSizeLater, "ccccc"},
    {"Deleted", Deleted, "<missing>"},
};

inline void WriteText(const std::string &path, const std::string &text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    chmod(path.c_str(), mode);
}

inline std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// Every kernel test runs with its own empty Windows directory.
class KernelTest : public ::testing::Test {
protected:
    KernelTest() : windirEnv_("WINDIR", windir_.path().c_str()) {}
    std::string WinDir(const std::string &name) const { return windir_ / name; }
    TempDir windir_;

private:
    ScopedEnv windirEnv_;
};

// Reaps until instance is reported or ten seconds pass; true when reported.
inline bool WaitForEnd(HINSTANCE instance) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (HINSTANCE ended : win16::ReapEndedInstances())
            if (ended == instance) return true;
        pollfd p{win16::ChildExitDescriptor(), POLLIN, 0};
        poll(&p, 1, 100);
    }
    return false;
}

// Waits up to ten seconds for a file to hold a complete line.
inline std::string WaitForLine(const std::string &path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string text = ReadText(path);
        if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
        usleep(20000);
    }
    return {};
}

inline unsigned Value(HINSTANCE h) { return unsigned(reinterpret_cast<UINT_PTR>(h)); }

}  // namespace kerneltest
