// Runs missed while no scheduler ran (the machine was off, the user logged
// out), started once and late at the first scan when [Options] CatchUp asks
// for it. A run counts as missed only when it was due after the last scan
// any scheduler made and after the task's own last start, which is
// recorded before it is started: a crash and a restart never start one
// due time twice.
#include "tikora.h"

std::time_t LastMissedDue(const Task &task, std::time_t after, std::time_t now) {
    std::time_t last = -1;
    for (std::time_t due = NextStart(task, after); due >= 0 && due <= now; due = NextStart(task, due)) last = due;
    return last;
}

std::vector<const Task *> CatchUpMissedRuns(HWND owner, const TaskTable &table, std::time_t now) {
    std::vector<const Task *> oneShots;
    std::time_t lastScan = 0;
    // Without a recorded scan nothing says when a scheduler last ran.
    if (!ReadLastScan(&lastScan)) return oneShots;
    std::map<std::string, LastRun> lastRuns = ReadLastRuns();
    const std::time_t oldest = now - kCatchUpDays * 86400;
    for (const Task &task : table) {
        if (task.endMark) break;
        // Meta tasks act on the scheduler and the session (#exit_windows
        // would end the session that was just started): never late.
        if (task.title[0] == '#') continue;
        std::string title(task.title.data(), task.title.size());
        std::time_t after = std::max(lastScan, oldest - 1);
        if (auto run = lastRuns.find(title); run != lastRuns.end()) after = std::max(after, run->second.start);
        std::time_t due = LastMissedDue(task, after, now);
        if (due < 0) continue;
        // Due in the minute this scan looks at: started in its own minute,
        // which is on time, however long no scheduler ran before.
        bool onTime = now - due < 60;
        RunTask(owner, task, onTime ? -1 : due);
        if (task.oneShot) oneShots.push_back(&task);
    }
    return oneShots;
}
