// What every test program shares: private directories that live as long as
// the object, and a private Windows directory, so nothing touches the real
// home of whoever runs the tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    explicit TempDir(const char *prefix = "tikora-test") {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;  // the directory
};

// A TempDir that is the Windows directory (WINDIR) while it lives.
class TempWindowsDir : public TempDir {
public:
    explicit TempWindowsDir(const char *prefix = "tikora-windows") : TempDir(prefix) {
        setenv("WINDIR", path().c_str(), 1);
    }
    ~TempWindowsDir() { unsetenv("WINDIR"); }
};

}  // namespace testsupport
