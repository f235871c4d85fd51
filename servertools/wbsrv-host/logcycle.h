// Cycling one log: FILE becomes FILE.001, FILE.001 becomes FILE.002 and so
// forth up to FILE.NNN for keep N; the oldest is deleted. All or nothing: a
// rename that fails puts back the ones done before it, and the oldest is
// deleted only once every rename has happened, so no log is ever lost.
// An empty log is left alone: a burst of requests would otherwise push the
// history out with empty files.
#pragma once

#include <string>
#include <vector>

namespace wbsrv_host {

// The file operations a cycle uses; tests give one that fails on purpose.
class FileOps {
public:
    virtual ~FileOps() = default;
    // 0 when path exists (as anything, a dangling link too), else an errno.
    virtual int Probe(const std::string &path) = 0;
    // 0 with *bytes set to the size of what path names (through a link), else an errno.
    virtual int Size(const std::string &path, unsigned long long *bytes) = 0;
    // Renames without ever replacing an existing to: 0 or an errno (EEXIST).
    virtual int Rename(const std::string &from, const std::string &to) = 0;
    // Deletes a file: 0 or an errno.
    virtual int Remove(const std::string &path) = 0;
};

// The file system itself.
FileOps &SystemFileOps();

// "FILE.007" for n 7.
std::string NumberedName(const std::string &log, int n);

struct CycleOutcome {
    bool cycled = false;             // the log now is FILE.001
    std::vector<std::string> lines;  // what happened, one report line each
};

CycleOutcome CycleLog(const std::string &log, int keep, FileOps &ops = SystemFileOps());

}  // namespace wbsrv_host
