#include "atomicfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace win16::kernel {

namespace {

std::string Failure(const char *what, const std::string &path, int err) {
    return std::string(what) + " " + path + ": " + strerror(err);
}

void SplitPath(const std::string &path, std::string *dir, std::string *name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *dir = ".";
        *name = path;
    } else {
        *dir = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

std::string Beside(const std::string &path, const std::string &suffix) {
    std::string dir, name;
    SplitPath(path, &dir, &name);
    return (dir == "/" ? "" : dir) + "/." + name + suffix;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(size_t(n));
    }
    return true;
}

}  // namespace

bool ReadAll(int fd, std::string *text) {
    // Straight into the string, which a caller may have sized from the
    // file's status (one byte more, to meet the end without growing): one
    // copy of the text, not two.
    size_t have = text->size();
    for (;;) {
        if (text->capacity() == have) text->reserve(std::max<size_t>(text->capacity() * 2, have + 65536));
        text->resize(text->capacity());
        ssize_t n = read(fd, text->data() + have, text->size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            text->resize(have);
            return n == 0;
        }
        have += size_t(n);
    }
}

}  // namespace win16::kernel

namespace win16 {

using kernel::Beside;
using kernel::Failure;
using kernel::SplitPath;
using kernel::ReadAll;
using kernel::WriteAll;

FileLock &FileLock::operator=(FileLock &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing drops the flock
}

bool FileLock::Acquire(const std::string &path, std::string *error) {
    std::string lockPath = Beside(path, ".lock");
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = Failure("cannot create the lock file", lockPath, errno);
        return false;
    }
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        *error = Failure("cannot lock", lockPath, errno);
        close(fd);
        return false;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    return true;
}

bool ReadFileText(const std::string &path, std::string *text, bool *exists, struct stat *st,
                  std::string *error) {
    text->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            *exists = false;
            return true;
        }
        *error = Failure("cannot open", path, errno);
        return false;
    }
    *exists = true;
    bool ok = fstat(fd, st) == 0;
    if (ok && S_ISDIR(st->st_mode)) {
        close(fd);
        *error = Failure("cannot read", path, EISDIR);
        errno = EISDIR;  // callers report errno
        return false;
    }
    if (ok && st->st_size > 0) text->reserve(size_t(st->st_size) + 1);
    ok = ok && ReadAll(fd, text);
    int err = errno;
    close(fd);
    if (!ok) *error = Failure("cannot read", path, err);
    return ok;
}

bool ReplaceFile(const std::string &path, std::string_view text, std::string *error, mode_t mode) {
    // One temporary name per file, used only under the file's lock: a
    // writer killed mid-write leaves at most this one file, and the next
    // writer takes it over.
    std::string temp = Beside(path, ".tmp");
    std::string dir, name;
    SplitPath(path, &dir, &name);
    if (unlink(temp.c_str()) != 0 && errno != ENOENT) {
        int err = errno;
        *error = Failure("cannot remove the stale", temp, err);
        errno = err;
        return false;
    }
    // The new file is created the way any new file would be (the umask
    // applies) and then takes the mode of the file it replaces.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        int err = errno;
        *error = Failure("cannot create", temp, err);
        errno = err;
        return false;
    }
    struct stat old;
    bool ok = true;
    const char *step = "cannot write";
    if (stat(path.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0) {
        ok = false;
        step = "cannot set the mode of";
    }
    if (ok && !WriteAll(fd, text)) ok = false;
    if (ok && fsync(fd) != 0) {
        ok = false;
        step = "cannot flush";
    }
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
        *error = Failure("cannot replace", path, err);
        unlink(temp.c_str());
        errno = err;
        return false;
    }
    if (!ok) {
        *error = Failure(step, temp, err);
        unlink(temp.c_str());
        errno = err;
        return false;
    }
    // The rename itself must reach the disk too, or a crash could bring
    // back the old file after the caller was told the write succeeded.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

}  // namespace win16

namespace win16::kernel {

bool CreateFileOnce(const std::string &path, std::string_view text, std::string *error) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return true;
    FileLock lock;
    if (!lock.Acquire(path, error)) return false;
    if (stat(path.c_str(), &st) == 0) return true;
    return ReplaceFile(path, text, error);
}

}  // namespace win16::kernel
