// A task's output as it comes through its pipe: read when the message loop
// says there is something, never waited for, and never more of it held than
// the last kOutputCap bytes however much the task writes.
#include <unistd.h>

#include <cerrno>

#include "tikora.h"

namespace {

constexpr size_t kLastLineBytes = 200;
// What one wake-up of the loop reads at most, so that a task that writes
// without pause does not keep the scheduler from its other work.
constexpr size_t kReadPerWake = 256 * 1024;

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
    return FormatText("[Tikora kept the last %zu of %llu bytes; the first %llu were cut.]\n", bytes.size(),
                      static_cast<unsigned long long>(total_), cut) +
           bytes;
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

OutputPipe::OutputPipe(int fd, std::function<void()> onEnd) : fd_(fd), onEnd_(std::move(onEnd)) {
    win16::WatchDescriptor(fd_, [this] { Read(kReadPerWake); });
}

OutputPipe::~OutputPipe() { Close(); }

void OutputPipe::Close() {
    if (fd_ < 0) return;
    win16::UnwatchDescriptor(fd_);
    close(fd_);
    fd_ = -1;
}

void OutputPipe::Read(size_t limit) {
    char buf[16384];
    for (size_t done = 0; fd_ >= 0 && done < limit;) {
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) {
            output_.Append(buf, size_t(n));
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // The end, or an error that no later read would mend.
        Close();
        // The call may free this pipe: nothing of it is touched after.
        if (std::function<void()> call = onEnd_) call();
        return;
    }
}

void OutputPipe::ReadWaiting() { Read(kOutputCap * 16); }
