/*
 * Cycles one log through a chain of renames made via FileOps, with System as the real file system
 * behind them. CycleLog first checks that the log exists and is not empty, then moves the oldest
 * numbered file aside, shifts each FILE.n to FILE.n+1 from the top down, and finally renames FILE
 * to FILE.001. Each rename that succeeds is pushed onto a list, so a later failure can reverse
 * them newest first. The side-stepped oldest is removed only after the last rename. Every step
 * reports its result as a line in CycleOutcome.
 */
#include "logcycle.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wbsrv_host {
namespace {

// Each attempt appends "-k" to the process-id name, so up to 100 distinct names are tried while
// they are taken.
constexpr int kDropAttempts = 100;  // names tried for the oldest log on its way out

class System : public FileOps {
public:
    // lstat, not stat, so a dangling link counts as present and gets cycled like a file.
    int Probe(const std::string &path) override {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? 0 : errno;
    }
    int Rename(const std::string &from, const std::string &to) override {
        // RENAME_NOREPLACE makes the kernel itself refuse an existing target with EEXIST; only
        // EINVAL or ENOSYS lead to the fallback below.
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // A file system without the flag: look before leaping (not atomic,
        // but nothing else in the kit renames these files).
        if (int probe = Probe(to); probe != ENOENT) return probe == 0 ? EEXIST : probe;
        return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    // stat follows links, so a dangling link fails here; CycleLog then cycles it anyway.
    int Size(const std::string &path, unsigned long long *bytes) override {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) return errno;
        *bytes = static_cast<unsigned long long>(st.st_size);
        return 0;
    }
    int Remove(const std::string &path) override { return unlink(path.c_str()) == 0 ? 0 : errno; }
};

// One completed rename, kept so that undo can rename to back to from.
struct Move {
    std::string from, to;
};

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

// A single System for the whole process, built on the first call.
FileOps &SystemFileOps() {
    static System system;
    return system;
}

// %03d pads to three digits: "access.log" with n 7 gives "access.log.007".
std::string NumberedName(const std::string &log, int n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    return log + suffix;
}

// For keep 3 with FILE, FILE.001, FILE.002 and FILE.003 present: FILE.003 goes to
// FILE.003.dropping-PID, FILE.002 to FILE.003, FILE.001 to FILE.002, FILE to FILE.001, and then
// the dropped file is removed.
CycleOutcome CycleLog(const std::string &log, int keep, FileOps &ops) {
    CycleOutcome out;
    if (int probe = ops.Probe(log); probe != 0) {
        out.lines.push_back("cannot cycle " + log + ": " + Reason(probe) + "; nothing was renamed");
        return out;
    }
    // A log that cannot be sized (a dangling link) is cycled all the same.
    if (unsigned long long bytes = 1; ops.Size(log, &bytes) == 0 && bytes == 0) {
        out.lines.push_back("did not cycle " + log + ": it is empty; nothing was renamed");
        return out;
    }
    std::vector<Move> done;
    // A reverse rename that fails is reported, and the remaining moves are still undone.
    auto undo = [&] {
        std::vector<std::string> lines;
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            if (int e = ops.Rename(it->to, it->from); e != 0)
                lines.push_back("could not rename " + it->to + " back to " + it->from + " (" + Reason(e) +
                                "): that log is kept as " + it->to);
        return lines;
    };
    auto fail = [&](const Move &m, int e) {
        std::vector<std::string> lost = undo();
        out.lines.push_back("cannot cycle " + log + ": cannot rename " + m.from + " to " + m.to + ": " + Reason(e) +
                            (lost.empty() ? "; nothing was renamed" : ""));
        out.lines.insert(out.lines.end(), lost.begin(), lost.end());
        return out;
    };

    // The oldest first steps aside under a name of its own; it is deleted
    // only when the cycle is complete.
    std::string dropped;
    const std::string oldest = NumberedName(log, keep);
    if (ops.Probe(oldest) == 0) {
        int e = EEXIST;
        // Retries only while the chosen name is taken; any other error ends the loop.
        for (int k = 0; k < kDropAttempts && e == EEXIST; ++k) {
            std::string name = oldest + ".dropping-" + std::to_string(getpid());
            if (k > 0) name += "-" + std::to_string(k);
            if ((e = ops.Rename(oldest, name)) == 0) dropped = name;
        }
        if (e != 0) return fail({oldest, oldest + ".dropping-" + std::to_string(getpid())}, e);
        done.push_back({oldest, dropped});
    }
    // Going from the top down means each target n+1 has just been vacated; numbers missing from
    // the history are skipped.
    for (int n = keep - 1; n >= 1; --n) {
        Move m{NumberedName(log, n), NumberedName(log, n + 1)};
        if (ops.Probe(m.from) != 0) continue;
        if (int e = ops.Rename(m.from, m.to); e != 0) return fail(m, e);
        done.push_back(m);
    }
    Move last{log, NumberedName(log, 1)};
    if (int e = ops.Rename(last.from, last.to); e != 0) return fail(last, e);

    // Set before the removal: a delete that fails leaves the cycle done and only adds to the
    // report.
    out.cycled = true;
    std::string line = "cycled " + log + " to " + last.to;
    if (!dropped.empty()) {
        if (int e = ops.Remove(dropped); e != 0)
            line += "; the oldest log could not be deleted (" + Reason(e) + ") and is kept as " + dropped;
        else
            line += "; deleted the oldest, " + oldest;
    }
    out.lines.push_back(line);
    return out;
}

}  // namespace wbsrv_host
