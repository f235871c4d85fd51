// The minute scan: which tasks are due since the previous scan, started in
// table order; started one-shot tasks are removed afterwards.
#include "tikora.h"

ScanMoment ScanMomentAt(std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    return {int16_t(t.tm_hour * 60 + t.tm_min), uint16_t(1u << t.tm_wday), int16_t(t.tm_mday),
            uint16_t(1u << t.tm_mon)};
}

int TimeDue(const Task &task, int16_t old, int16_t now) {
    int16_t time = task.time;
    if (task.period == PERIOD_HOURLY) {
        int16_t nowMin = int16_t(now % 60), oldMin = int16_t(old % 60);
        return (oldMin < time && time <= nowMin) || (time == 0 && oldMin == 59 && now != old);
    }
    return (old < time && time <= now) ||
           (-60 < time && time < 60 && old == 1439 && time <= now && now != old);
}

int TaskDue(const Task &task, const ScanMoment &now, int16_t old) {
    return DateMatches(now.monthBit, now.dayOfMonth, now.weekdayBit, task) &&
           TimeDue(task, old, now.minute);
}

int16_t MinuteOfDay() { return ScanMomentAt(SchedulerTime()).minute; }

int DateMatches(uint16_t monthBit, int16_t dayOfMonth, uint16_t weekdayBit, const Task &task) {
    if (!(task.months & monthBit) && task.period != PERIOD_MONTHLY) return 0;
    if ((task.days & weekdayBit) || task.day == dayOfMonth || task.period == PERIOD_DAILY) return 1;
    return 0;
}

namespace {

// The task's entry still holds the line the task was loaded from.
bool StillStored(const Task &task) {
    TaskEntry entry;
    return ReadTask(task.title.c_str(), &entry) && std::string_view(FormatTaskLine(entry)) == task.line;
}

// When the window recorded the start's minute, until the first scan after
// it has caught up what was missed up to then; -1 otherwise.
std::time_t startClock = -1;

}  // namespace

void RecordStartMinute() {
    startClock = SchedulerTime();
    PreviousMinute = ScanMomentAt(startClock).minute;
}

void ScanTasks(HWND owner) {
    // The minute is recorded also while there is no table: a task added
    // later for a time already passed must not start at the next scan. One
    // reading of the clock for the whole scan, so a scan at midnight sees
    // the minute and the date of the same day.
    std::time_t clock = SchedulerTime();
    ScanMoment today = ScanMomentAt(clock);
    bool first = PreviousMinute == -1;
    if (first) PreviousMinute = today.minute;
    int16_t old = PreviousMinute;
    PreviousMinute = today.minute;
    // The first scan catches up the runs missed while no scheduler ran: up
    // to the start, whose minute the window recorded (what fell due after
    // it is this pass's), or, with no start recorded, up to and with this
    // scan's minute, which then starts nothing by itself.
    std::time_t missedUpTo = first ? clock : startClock;
    startClock = -1;

    // The scan keeps its own reference: a reload while a started task waits
    // in a message box replaces the current table but never frees this one.
    TaskTableHandle table = CurrentTasks;
    std::vector<const Task *> startedOneShots;  // in the table this scan holds
    if (table && missedUpTo >= 0 && CatchUp) startedOneShots = CatchUpMissedRuns(owner, *table, missedUpTo);
    RecordLastScan(clock);
    if (!table) return;

    for (const Task &task : *table) {
        if (task.endMark) break;
        if (!TaskDue(task, today, old)) continue;
        RunTask(owner, task);
        if (task.oneShot) startedOneShots.push_back(&task);
    }
    if (startedOneShots.empty()) return;
    // The starts may have waited (a "#message" box, printing) while the user
    // saved a new task under the same title: only the entry that was
    // started goes.
    for (auto it = startedOneShots.rbegin(); it != startedOneShots.rend(); ++it)
        if (StillStored(**it)) DeleteTask((*it)->title.c_str());
    CurrentTasks = ReloadTasks(CurrentTasks);
}
