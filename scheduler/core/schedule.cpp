// A task's schedule seen from outside the minute scan: when the scan will
// next start it, and what its fields say in words. The next start asks the
// scan's own rules (TaskDue) minute by minute, so the two never disagree.
#include "tikora.h"

namespace {

const char *const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Does any minute of an ordinary day pass the time test? The minute pairs a
// clock change makes (02:59 then 04:00, or 02:59 then 02:00) start nothing
// that some ordinary minute would not, so a task that fails here never runs.
bool TimeEverDue(const Task &task) {
    for (int16_t now = 0; now < 1440; ++now)
        if (TimeDue(task, now == 0 ? int16_t(1439) : int16_t(now - 1), now)) return true;
    return false;
}

// The first moment of the local day after the one holding t.
std::time_t NextLocalDay(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_mday += 1;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    std::time_t next = std::mktime(&tm);
    return next > t ? next : t + 60;
}

// Names of the set bits of a mask, runs of three or more joined: "Mon-Fri".
std::string MaskNames(unsigned mask, const char *const names[], int count) {
    std::string out;
    for (int i = 0; i < count;) {
        if (!(mask & (1u << i))) {
            ++i;
            continue;
        }
        int end = i;
        while (end + 1 < count && (mask & (1u << (end + 1)))) ++end;
        if (!out.empty()) out += ", ";
        out += names[i];
        if (end - i >= 2) {
            out += std::string("-") + names[end];
        } else if (end > i) {
            out += std::string(", ") + names[end];
        }
        i = end + 1;
    }
    return out;
}

std::string DaysText(const Task &task) {
    std::string days = MaskNames(task.days & 0x7f, kDayNames, 7);
    bool dayOfMonth = task.day >= 1 && task.day <= 31;
    if (days.empty() && !dayOfMonth) return "on no day";
    if (!dayOfMonth) return "on " + days;
    std::string day = FormatText("day %d", int(task.day));
    return "on " + (days.empty() ? day : days + " or " + day);
}

std::string MonthsText(const Task &task) {
    unsigned months = task.months & kAllMonths;
    if (months == kAllMonths) return "in every month";
    if (months == 0) return "in no month";
    return "in " + MaskNames(months, kMonthNames, 12);
}

std::string TimeText(const Task &task) {
    if (task.period == PERIOD_HOURLY) return FormatText("at minute %d", int(task.time));
    if (task.time >= 0 && task.time < 1440) return FormatText("at %02d:%02d", task.time / 60, task.time % 60);
    return FormatText("at minute %d of the day", int(task.time));
}

}  // namespace

std::time_t NextStart(const Task &task, std::time_t after) {
    if (!TimeEverDue(task)) return -1;
    // Scans come once a minute; the one at t follows the one a minute before.
    std::time_t t = (after / 60 + 1) * 60;
    const std::time_t limit = after + std::time_t(kNextStartYears) * 366 * 86400;
    while (t <= limit) {
        ScanMoment now = ScanMomentAt(t);
        if (!DateMatches(now.monthBit, now.dayOfMonth, now.weekdayBit, task)) {
            t = NextLocalDay(t);
            continue;
        }
        if (TaskDue(task, now, ScanMomentAt(t - 60).minute)) return t;
        t += 60;
    }
    return -1;
}

std::string ScheduleText(const Task &task) {
    std::string out;
    switch (task.period) {
    case PERIOD_HOURLY: out = "hourly "; break;
    case PERIOD_DAILY: out = "daily "; break;
    case PERIOD_WEEKLY: out = "weekly "; break;
    case PERIOD_MONTHLY: out = "monthly "; break;
    default: break;  // as shown, and codes the scan treats like it
    }
    out += TimeText(task);
    // Daily tasks skip the day tests, monthly ones the month test.
    if (task.period != PERIOD_DAILY) out += " " + DaysText(task);
    if (task.period != PERIOD_MONTHLY) out += " " + MonthsText(task);
    if (task.oneShot) out += ", once";
    return out;
}
