#include "profilecache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "atomicfile.h"

namespace win16::kernel {

namespace {

// What tells one version of a file from the next.
struct Stamp {
    bool exists = false;  // the file was there
    dev_t dev = 0;        // device of its inode
    ino_t ino = 0;        // inode number (a rename gives a new one)
    off_t size = 0;       // size in bytes
    long long mtimeNs = 0;  // modification time, nanoseconds
    long long ctimeNs = 0;  // status change time, nanoseconds
    bool operator==(const Stamp &) const = default;
};

Stamp StampOf(const struct stat &st) {
    return Stamp{true,
                 st.st_dev,
                 st.st_ino,
                 st.st_size,
                 st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                 st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

struct Entry {
    Stamp stamp;                         // the version the copy was made from
    int pin = -1;                        // that version kept open so its inode number
                                         // cannot be handed to a newer file
    std::shared_ptr<const IniFile> file; // the parsed copy
    unsigned long long used = 0;         // last use, for dropping the oldest copy
};

constexpr size_t kMaxEntries = 64;

std::mutex mutex;
std::unordered_map<std::string, Entry> entries;
std::set<std::string> warned;
unsigned long long useCounter = 0;

const std::shared_ptr<const IniFile> &EmptyFile() {
    static const std::shared_ptr<const IniFile> empty = std::make_shared<IniFile>();
    return empty;
}

void Release(Entry &e) {
    if (e.pin >= 0) close(e.pin);
    e.pin = -1;
}

Entry &Slot(const std::string &path) {
    auto it = entries.find(path);
    if (it != entries.end()) return it->second;
    if (entries.size() >= kMaxEntries) {
        auto oldest = entries.begin();
        for (auto i = entries.begin(); i != entries.end(); ++i)
            if (i->second.used < oldest->second.used) oldest = i;
        Release(oldest->second);
        entries.erase(oldest);
    }
    return entries[path];
}

void Warn(const std::string &path, int err) {
    if (warned.insert(path).second)
        fprintf(stderr, "win16: cannot read the profile file %s (%s); its defaults apply\n", path.c_str(),
                strerror(err));
}

// Reads path into e; false (with errno) when it cannot be read.
bool Load(const std::string &path, Entry &e) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    std::string text;
    bool ok = fstat(fd, &st) == 0;
    if (ok && S_ISDIR(st.st_mode)) {
        ok = false;
        errno = EISDIR;
    }
    if (ok && st.st_size > 0) text.reserve(size_t(st.st_size) + 1);
    if (!ok || !ReadAll(fd, &text)) {
        int err = errno;
        close(fd);
        errno = err;
        return false;
    }
    Release(e);
    e.stamp = StampOf(st);
    e.pin = fd;
    e.file = std::make_shared<IniFile>(IniFile::Parse(std::move(text)));
    return true;
}

}  // namespace

std::shared_ptr<const IniFile> CachedProfile(const std::string &path, const struct stat *given) {
    struct stat st;
    bool exists = true;
    if (given) {
        st = *given;
    } else if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            std::lock_guard lock(mutex);
            Warn(path, errno);
            return EmptyFile();
        }
        exists = false;
    }
    std::lock_guard lock(mutex);
    Entry &e = Slot(path);
    e.used = ++useCounter;
    if (!exists) {
        Release(e);
        e.stamp = Stamp{};
        e.file = EmptyFile();
        return e.file;
    }
    if (e.file && e.stamp == StampOf(st)) return e.file;
    if (!Load(path, e)) {
        if (errno == ENOENT) return EmptyFile();
        Warn(path, errno);
        entries.erase(path);
        return EmptyFile();
    }
    return e.file;
}

void RememberProfile(const std::string &path, std::shared_ptr<const IniFile> file) {
    std::lock_guard lock(mutex);
    Entry &e = Slot(path);
    e.used = ++useCounter;
    Release(e);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        entries.erase(path);
        return;
    }
    e.stamp = StampOf(st);
    e.pin = fd;
    e.file = std::move(file);
}

void ForgetProfiles() {
    std::lock_guard lock(mutex);
    for (auto &[path, e] : entries) Release(e);
    entries.clear();
}

}  // namespace win16::kernel
