// Runs the scheduler keeps an eye on beyond their start. A task lives on
// its own: it writes its output file itself and outlives the scheduler that
// started it, however that scheduler ends. So the scheduler follows each
// output file until the run is over (its disk blocks given back while it
// grows, cut to what is kept once nobody writes it), and a scheduler that
// starts follows the runs an earlier one left going: their outcome is
// unknown once their process is gone, since only the process's parent
// learns how it ended.
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <vector>

#include "tikora.h"

namespace {

// How often the followed runs are looked at, while there are any.
constexpr time_t kFollowSeconds = 30;

struct Followed {
    std::string path;    // the output file, by the name it had when followed
    int fd = -1;         // the scheduler's own descriptor of that file, or -1
    off_t freed = 0;     // the disk blocks before this were given back
    bool ended = false;  // the run's process has ended: only its output is left
    std::string title;   // a run an earlier scheduler started: its task
    LastRun record;      // ... and its record, ended as unknown when its process is gone
};

std::map<unsigned long long, Followed> followed;
unsigned long long lastId = 0;
int timer = -1;

// Ticks while anything is followed, and not at all while nothing is.
void Arm() {
    static bool armed = false;
    if (armed == !followed.empty()) return;
    if (timer < 0) {
        timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (timer < 0) return;  // then outputs are finished when runs end, and at the next start
        win16::WatchDescriptor(timer, [] {
            uint64_t expirations;
            while (read(timer, &expirations, sizeof expirations) > 0) {
            }
            KeepFollowing();
        });
    }
    armed = !followed.empty();
    itimerspec when{};
    if (armed) when.it_value.tv_sec = when.it_interval.tv_sec = kFollowSeconds;
    timerfd_settime(timer, 0, &when, nullptr);
}

unsigned long long Add(const std::string &path, int fd, bool ended, const std::string &title = {},
                       const LastRun &record = {}) {
    Followed &f = followed[++lastId];
    f.path = path;
    f.fd = fd;
    f.ended = ended;
    f.title = title;
    f.record = record;
    Arm();
    return lastId;
}

// True when nothing is left to do for it.
bool Look(Followed &f) {
    if (!f.ended && f.record.process.pid > 0 && !win16::ProcessRunning(f.record.process)) {
        RecordLastRun(f.title, LastRun{f.record.start, LastRun::Unknown}, &f.record);
        f.ended = true;
    }
    if (f.ended && FinishOutput(f.path, f.fd)) return true;
    FreeUnkeptOutput(f.fd, &f.freed);
    return false;
}

void Drop(std::map<unsigned long long, Followed>::iterator it) {
    if (it->second.fd >= 0) close(it->second.fd);
    followed.erase(it);
}

}  // namespace

unsigned long long FollowOutput(const std::string &path, int fd) { return Add(path, fd, false); }

bool FollowedOutput(unsigned long long id, TaskOutput *out) {
    auto it = followed.find(id);
    return it != followed.end() && ReadKeptOutput(it->second.fd, out);
}

void FollowedRunEnded(unsigned long long id) {
    auto it = followed.find(id);
    if (it == followed.end()) return;
    it->second.ended = true;
    if (FinishOutput(it->second.path, it->second.fd)) Drop(it);
    Arm();
}

void KeepFollowing() {
    // Recording a run may report a failure, whose box's loop brings the
    // next look: that one waits for this one.
    static bool looking = false;
    if (looking) return;
    looking = true;
    std::vector<unsigned long long> ids;
    for (const auto &[id, f] : followed) ids.push_back(id);
    for (unsigned long long id : ids) {
        // A run ending meanwhile may have taken its own entry away.
        auto it = followed.find(id);
        if (it == followed.end() || !Look(it->second)) continue;
        if ((it = followed.find(id)) != followed.end()) Drop(it);
    }
    looking = false;
    Arm();
}

void FollowEarlierRuns() {
    MoveEarlierState();
    std::set<std::string> paths;
    for (const auto &[title, run] : ReadLastRuns()) {
        if (run.outcome != LastRun::Running) continue;
        std::string path = OutputPath(title);
        int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        // A record without its process (an earlier version's) belongs to a
        // scheduler that is gone, and so is the run's end.
        bool ended = run.process.pid <= 0;
        if (ended) RecordLastRun(title, LastRun{run.start, LastRun::Unknown}, &run);
        paths.insert(path);
        Add(path, fd, ended, title, run);
    }
    // Outputs still written when their scheduler ended, by a run's descendant.
    for (const std::string &path : StateOutputFiles()) {
        if (paths.count(path)) continue;
        int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) Add(path, fd, true);
    }
    KeepFollowing();
}

void ForgetFollowed() {
    while (!followed.empty()) Drop(followed.begin());
    Arm();
}
