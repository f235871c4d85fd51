// A task's output. The task writes it itself, stdout and stderr appended
// to one file of the state directory, made anew for each start: nothing of
// it passes through the scheduler, so the task goes on writing whatever
// becomes of the scheduler. Of that file the last kOutputCap bytes are
// kept: it is cut to them when the run is over (the task and every
// descendant holding the file have let it go), and while it grows the disk
// blocks before them are given back.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tikora.h"

namespace {

constexpr size_t kLastLineBytes = 200;
// Given back in steps of at least this, in whole blocks of this size.
constexpr off_t kFreeStep = 1 << 20;
constexpr off_t kFreeBlock = 64 * 1024;
// The first line of a cut output; read back to know how much was cut.
constexpr const char *kCutLine = "[Tikora kept the last %zu of %llu bytes; the first %llu were cut.]\n";

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool Blank(std::string_view line) {
    for (char c : line)
        if (!(c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v')) return false;
    return true;
}

bool Between(char c, char low, char high) { return c >= low && c <= high; }

// The line as a terminal shows it, without the escape sequences that only
// tell a terminal how to show it: colours and cursor moves (CSI), window
// titles and links (OSC and the other strings, ended by BEL or ST),
// character set choices. A sequence the line cuts off goes with it.
std::string WithoutEscapes(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] != '\x1b') {
            out += line[i++];
            continue;
        }
        if (++i >= line.size()) break;
        char kind = line[i];
        if (kind == '[') {
            // Parameters and intermediates up to the final byte.
            for (++i; i < line.size() && !Between(line[i], 0x40, 0x7e); ++i) {
            }
            ++i;
        } else if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
            for (++i; i < line.size(); ++i) {
                if (line[i] == '\a') {
                    ++i;
                    break;
                }
                if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '\\') {
                    i += 2;
                    break;
                }
            }
        } else if (Between(kind, 0x20, 0x2f)) {
            // Intermediates, then one final byte.
            while (i < line.size() && Between(line[i], 0x20, 0x2f)) ++i;
            ++i;
        } else if (Between(kind, 0x30, 0x7e)) {
            ++i;  // a sequence of two bytes
        }
        // Anything else: the escape alone goes.
    }
    return out;
}

}  // namespace

void TaskOutput::Append(const char *data, size_t size) {
    total_ += size;
    if (size >= kOutputCap) {
        // Only its end can stay.
        buffer_.assign(data + size - kOutputCap, kOutputCap);
        head_ = 0;
        return;
    }
    if (buffer_.size() < kOutputCap) {
        size_t room = kOutputCap - buffer_.size();
        size_t now = std::min(room, size);
        if (buffer_.capacity() < buffer_.size() + now)
            buffer_.reserve(std::min(kOutputCap, std::max(buffer_.size() + now, buffer_.capacity() * 2)));
        buffer_.append(data, now);
        data += now;
        size -= now;
    }
    // Full: the oldest bytes give way, in a ring that starts at head_.
    while (size > 0) {
        size_t now = std::min(size, kOutputCap - head_);
        buffer_.replace(head_, now, data, now);
        head_ = (head_ + now) % kOutputCap;
        data += now;
        size -= now;
    }
}

std::string TaskOutput::Bytes() const {
    if (head_ == 0) return buffer_;
    return buffer_.substr(head_) + buffer_.substr(0, head_);
}

std::string TaskOutput::FileText() const {
    std::string bytes = Bytes();
    if (total_ <= bytes.size()) return bytes;
    // Cut where a character starts, not inside one.
    size_t skip = 0;
    while (skip < 3 && skip < bytes.size() && Continuation(bytes[skip])) ++skip;
    bytes.erase(0, skip);
    unsigned long long cut = total_ - bytes.size();
    return FormatText(kCutLine, bytes.size(), static_cast<unsigned long long>(total_), cut) + bytes;
}

std::string TaskOutput::LastLine() const {
    std::string bytes = Bytes();
    size_t end = bytes.size();
    while (end > 0) {
        size_t start = bytes.rfind('\n', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        std::string text = WithoutEscapes(std::string_view(bytes.data() + start, end - start));
        std::string_view line(text);
        end = start == 0 ? 0 : start - 1;
        if (Blank(line)) continue;
        // What a terminal shows of a line redrawn with carriage returns.
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (size_t cr = line.rfind('\r'); cr != std::string_view::npos) line.remove_prefix(cr + 1);
        // The line's start may have been cut off with the bytes before it.
        while (!line.empty() && Continuation(line.front())) line.remove_prefix(1);
        std::string out(line.substr(0, kLastLineBytes));
        if (line.size() > kLastLineBytes) {
            size_t cut = kLastLineBytes;
            while (cut > 0 && Continuation(line[cut])) --cut;
            out.resize(cut);
        }
        // One log line: no control characters in it.
        for (char &c : out)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        while (!out.empty() && out.back() == ' ') out.pop_back();
        if (!out.empty()) return out;
    }
    return {};
}

// ------------------------------------------------------------ the files --

namespace {

bool ReadAt(int fd, off_t at, size_t size, std::string *out) {
    out->resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, out->data() + done, size - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += size_t(n);
    }
    out->resize(done);
    return true;
}

// The length of a cut output's first line and how much it says was cut;
// 0 when the file does not start with one.
size_t CutLineLength(int fd, unsigned long long *cut) {
    std::string head;
    if (!ReadAt(fd, 0, 160, &head)) return 0;
    size_t kept = 0;
    unsigned long long total = 0;
    int length = 0;
    if (sscanf(head.c_str(), "[Tikora kept the last %zu of %llu bytes; the first %llu were cut.]%n", &kept, &total,
               cut, &length) != 3 ||
        length <= 0)
        return 0;
    std::string line = FormatText(kCutLine, kept, total, *cut);
    return head.compare(0, line.size(), line) == 0 ? line.size() : 0;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

void TaskOutput::Skip(unsigned long long bytes) { total_ += bytes; }

bool CreateRunOutput(const std::string &title, RunOutput *out, std::string *error) {
    if (!MakeStateDirectory(error)) return false;
    std::string name = OutputFileName(title);
    out->path = StateDirectory() + "/" + name;
    out->temp = StateDirectory() + "/." + name + ".new";
    // A new file each time: a run of the task still going on keeps writing
    // its own, which no longer has the name.
    if (unlink(out->temp.c_str()) != 0 && errno != ENOENT) {
        *error = "cannot remove " + out->temp + ": " + strerror(errno);
        return false;
    }
    out->write = open(out->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out->write < 0 || fchmod(out->write, 0600) != 0 ||
        (out->keep = open(out->temp.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC)) < 0) {
        *error = "cannot write " + out->temp + ": " + strerror(errno);
        DiscardRunOutput(out);
        return false;
    }
    // The task's descriptor holds a shared lock for as long as the task or
    // any descendant holds the descriptor: whoever finds the lock free
    // knows that nobody writes the file any more, even a later scheduler.
    flock(out->write, LOCK_SH);
    return true;
}

bool PublishRunOutput(RunOutput *out, std::string *error) {
    close(out->write);
    out->write = -1;
    win16::FileLock lock;
    if (lock.Acquire(out->path, error) && rename(out->temp.c_str(), out->path.c_str()) == 0) return true;
    if (error->empty()) *error = "cannot rename " + out->temp + " to " + out->path + ": " + strerror(errno);
    return false;
}

void DiscardRunOutput(RunOutput *out) {
    for (int *fd : {&out->write, &out->keep}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    unlink(out->temp.c_str());
}

bool ReadKeptOutput(int fd, TaskOutput *out) {
    *out = TaskOutput();
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    unsigned long long cut = 0;
    off_t body = off_t(CutLineLength(fd, &cut));
    off_t from = st.st_size - body > off_t(kOutputCap) ? st.st_size - off_t(kOutputCap) : body;
    std::string tail;
    if (!ReadAt(fd, from, size_t(st.st_size - from), &tail)) return false;
    out->Skip(cut + (from - body));
    out->Append(tail.data(), tail.size());
    return true;
}

bool OutputHeld(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);
        return false;
    }
    // A file system without locks cannot tell: nobody known holds it.
    return errno == EWOULDBLOCK;
}

bool FinishOutput(const std::string &path, int fd) {
    struct stat mine, named;
    if (fd < 0 || fstat(fd, &mine) != 0) return true;
    // A later run's output has the name now: this one is nobody's to keep.
    if (stat(path.c_str(), &named) != 0 || !SameFile(mine, named)) return true;
    if (OutputHeld(fd)) return false;
    TaskOutput kept;
    if (!ReadKeptOutput(fd, &kept)) return false;
    std::string text = kept.FileText(), error;
    if (off_t(text.size()) == mine.st_size) return true;  // all of it is kept, or it was cut before
    win16::FileLock lock;
    if (!lock.Acquire(path, &error) || !win16::ReplaceFile(path, text, &error, 0600)) {
        // Cut at the next look; a message each time would pile up.
        return false;
    }
    return true;
}

void FreeUnkeptOutput(int fd, off_t *freed) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return;
    off_t end = (st.st_size - off_t(kOutputCap)) / kFreeBlock * kFreeBlock;
    if (end - *freed < kFreeStep) return;
    // Holes read as zeros, and the size stays: the task's appends land
    // where they would, and what is kept is read from the end.
    if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, *freed, end - *freed) == 0 || errno == EOPNOTSUPP)
        *freed = end;
}

bool KeptOutputText(const std::string &path, std::string *text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    TaskOutput kept;
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        ok = false;
        errno = EISDIR;
    }
    ok = ok && ReadKeptOutput(fd, &kept);
    int err = errno;
    close(fd);
    if (ok) *text = kept.FileText();
    errno = err;
    return ok;
}
