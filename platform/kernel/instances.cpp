#include "instances.h"
#include "win16/layer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace win16::kernel {

namespace {

constexpr unsigned kFirstHandle = 32;
constexpr unsigned kLastHandle = 0xFFFF;  // the scheduler keeps handles in 16 bits

struct Instance {
    ExecRecord record;               // what FindExecRecord answers
    unsigned long long serial = 0;   // order of the starts, newest highest
};

std::mutex mutex;
std::map<unsigned, Instance> instances;  // by handle value
unsigned nextHandle = kFirstHandle;
unsigned long long startSerial = 0;
bool adopting = false;                   // AdoptOrphans was called

int pipeRead = -1, pipeWrite = -1;
struct sigaction previousAction;

unsigned ValueOf(HINSTANCE h) { return unsigned(reinterpret_cast<UINT_PTR>(h)); }
HINSTANCE HandleOf(unsigned v) { return reinterpret_cast<HINSTANCE>(UINT_PTR(v)); }

void OnChildSignal(int sig, siginfo_t *info, void *context) {
    int saved = errno;
    char byte = 1;
    // A full pipe already says what this byte would say.
    [[maybe_unused]] ssize_t n = write(pipeWrite, &byte, 1);
    // Whoever watched SIGCHLD before this layer keeps being told.
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction) previousAction.sa_sigaction(sig, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(sig);
    }
    errno = saved;
}

void Install() {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        fprintf(stderr, "win16: cannot watch started programs (pipe: %s)\n", strerror(errno));
        return;
    }
    pipeRead = fds[0];
    pipeWrite = fds[1];
    struct sigaction action {};
    action.sa_sigaction = OnChildSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGCHLD, &action, &previousAction) != 0)
        fprintf(stderr, "win16: cannot watch started programs (sigaction: %s)\n", strerror(errno));
}

void DrainPipe() {
    char buf[256];
    while (pipeRead >= 0 && read(pipeRead, buf, sizeof buf) > 0) {
    }
}

// What /proc/<pid>/stat says of a process.
struct ProcessStat {
    pid_t parent = 0;                  // its parent
    pid_t group = 0;                   // its process group
    unsigned long long startTime = 0;  // clock ticks after the system started
};

// False when the process is gone (or there is no /proc to ask).
bool ReadProcessStat(pid_t pid, ProcessStat *out) {
    if (pid <= 0) return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The command name is in parentheses and may itself hold them.
    size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    char state;
    long ppid, pgrp;
    // The start time is the 22nd field, the state the 3rd.
    if (sscanf(line.c_str() + close + 1, " %c %ld %ld %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
               &state, &ppid, &pgrp, &out->startTime) != 4)
        return false;
    out->parent = pid_t(ppid);
    out->group = pid_t(pgrp);
    return true;
}

Instance *RunningWithPid(pid_t pid) {
    for (auto &[value, inst] : instances)
        if (!inst.record.ended && inst.record.pid == pid) return &inst;
    return nullptr;
}

void MarkEnded(Instance &inst, int status, std::vector<HINSTANCE> *ended) {
    inst.record.ended = true;
    inst.record.status = status;
    ended->push_back(inst.record.instance);
}

}  // namespace

void WatchChildren() {
    static std::once_flag once;
    std::call_once(once, Install);
}

HINSTANCE NextInstanceHandle() {
    std::lock_guard lock(mutex);
    for (unsigned tries = 0; tries <= kLastHandle - kFirstHandle; ++tries) {
        unsigned h = nextHandle;
        nextHandle = nextHandle == kLastHandle ? kFirstHandle : nextHandle + 1;
        auto it = instances.find(h);
        if (it == instances.end() || it->second.record.ended) return HandleOf(h);
    }
    return nullptr;
}

void AddInstance(HINSTANCE instance, pid_t pid, UINT show) {
    std::lock_guard lock(mutex);
    Instance &inst = instances[ValueOf(instance)];
    inst.record = ExecRecord{instance, pid, show, false, 0};
    inst.serial = ++startSerial;
}

}  // namespace win16::kernel

using namespace win16::kernel;

int win16::ChildExitDescriptor() {
    WatchChildren();
    return pipeRead;
}

std::vector<HINSTANCE> win16::ReapEndedInstances() {
    DrainPipe();
    std::vector<HINSTANCE> ended;
    std::lock_guard lock(mutex);
    for (auto &[value, inst] : instances) {
        if (inst.record.ended) continue;
        int status = 0;
        pid_t r = waitpid(inst.record.pid, &status, WNOHANG);
        // ECHILD: someone else in this process collected it; it has ended all the same.
        if (r == inst.record.pid || (r < 0 && errno == ECHILD)) MarkEnded(inst, r < 0 ? 0 : status, &ended);
    }
    // Orphans handed to this process as subreaper are nobody's to report,
    // but they must not stay zombies.
    while (adopting) {
        int status = 0;
        pid_t r = waitpid(-1, &status, WNOHANG);
        if (r <= 0) break;
        if (Instance *inst = RunningWithPid(r)) MarkEnded(*inst, status, &ended);
    }
    return ended;
}

HINSTANCE win16::InstanceOfProcess(pid_t pid) {
    if (pid <= 0) return nullptr;
    std::lock_guard lock(mutex);
    pid_t p = pid, firstGroup = 0;
    for (int depth = 0; p > 1 && depth < 4096; ++depth) {
        if (Instance *inst = RunningWithPid(p)) return inst->record.instance;
        ProcessStat stat;
        if (!ReadProcessStat(p, &stat)) break;
        if (depth == 0) firstGroup = stat.group;
        p = stat.parent;
    }
    // Started programs lead their own process group, and their descendants
    // stay in it even when the process between them has ended and they were
    // handed to another parent.
    const Instance *best = nullptr;
    for (const auto &[value, inst] : instances)
        if (firstGroup > 1 && inst.record.pid == firstGroup && (!best || inst.serial > best->serial)) best = &inst;
    return best ? best->record.instance : nullptr;
}

bool win16::FindExecRecord(HINSTANCE instance, ExecRecord *out) {
    std::lock_guard lock(mutex);
    auto it = instances.find(ValueOf(instance));
    if (it == instances.end()) return false;
    if (out) *out = it->second.record;
    return true;
}

void win16::AdoptOrphans() {
    WatchChildren();
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        fprintf(stderr, "win16: cannot keep started programs in this process's tree: %s\n", strerror(errno));
        return;
    }
    std::lock_guard lock(mutex);
    adopting = true;
}

bool win16::IdentifyProcess(pid_t pid, ProcessIdentity *identity) {
    ProcessStat stat;
    if (!ReadProcessStat(pid, &stat)) return false;
    *identity = ProcessIdentity{pid, stat.startTime};
    return true;
}

bool win16::ProcessRunning(const ProcessIdentity &identity) {
    ProcessStat stat;
    if (ReadProcessStat(identity.pid, &stat)) return stat.startTime == identity.startTime;
    // Without /proc only the id can be asked after.
    return identity.pid > 0 && access("/proc/self/stat", F_OK) != 0 &&
           (kill(identity.pid, 0) == 0 || errno == EPERM);
}
