// Whole-file replacement that a crash or a concurrent writer cannot tear:
// writers serialise on an flock of a lock file beside the file, write a
// temporary file in the same directory, fsync it and rename it over.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace win16::kernel {

// An exclusive lock on ".<name>.lock" beside a file, held while alive.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

    // Waits for the lock; false with a message when it cannot be taken.
    bool Acquire(const std::string &path, std::string *error);

private:
    int fd_ = -1;  // the open lock file, or -1
};

// Reads everything left in an open file.
bool ReadAll(int fd, std::string *text);

// Reads the whole file. A missing file answers true with *exists false;
// st receives the status of what was read.
bool ReadFileText(const std::string &path, std::string *text, bool *exists, struct stat *st,
                  std::string *error);

// Replaces path by a file holding text, keeping the mode of the file it
// replaces. The caller holds the FileLock of path.
bool ReplaceFile(const std::string &path, std::string_view text, std::string *error);

// Writes text to path unless the file exists already; safe against another
// process doing the same at the same moment.
bool CreateFileOnce(const std::string &path, std::string_view text, std::string *error);

}  // namespace win16::kernel
