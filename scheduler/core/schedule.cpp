// A task's schedule seen from outside the minute scan: when the scan will
// next start it, and what its fields say in words. The next start asks the
// scan's own rules (DateMatches, TimeDue), so the two never disagree: a day
// at a time for the date, then the minutes of a day that matches.
#include <algorithm>
#include <compare>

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

// A local calendar day, stepped without asking the time zone.
struct Day {
    int year;     // e.g. 2026
    int month;    // 0..11
    int mday;     // 1..31
    int weekday;  // 0..6, Sunday = 0

    static Day Holding(std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        return {tm.tm_year + 1900, tm.tm_mon, tm.tm_mday, tm.tm_wday};
    }
    auto operator<=>(const Day &) const = default;
    Day Next() const {
        static const int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        int length = kLength[month] + (month == 1 && leap ? 1 : 0);
        Day next{year, month, mday + 1, (weekday + 1) % 7};
        if (next.mday > length) {
            next.mday = 1;
            if (++next.month == 12) {
                next.month = 0;
                ++next.year;
            }
        }
        return next;
    }
    // Where the day begins as mktime places its midnight (a midnight that a
    // clock change skips lands next to it; the caller checks).
    std::time_t Midnight() const {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month;
        tm.tm_mday = mday;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
};

// The first scan in [from, end) that starts the task, all of them in day;
// -1 if none. from is a whole minute.
std::time_t FirstDueOfDay(const Task &task, const Day &day, std::time_t from, std::time_t start,
                          std::time_t end) {
    std::tm tm{};
    // An ordinary day: minute m of it is start + 60 m, from 00:00 to 23:59.
    // Where a clock change repeats midnight, mktime may answer either one;
    // the moments around both ends tell.
    bool ordinary = end - start == 86400 && start % 60 == 0 && localtime_r(&start, &tm) &&
                    tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0 && Day::Holding(start - 1) < day &&
                    Day::Holding(end - 1) == day && Day::Holding(end) > day;
    if (ordinary) {
        for (std::time_t t = std::max(from, start); t < end; t += 60) {
            auto minute = int16_t((t - start) / 60);
            int16_t old = minute == 0 ? ScanMomentAt(t - 60).minute : int16_t(minute - 1);
            if (TimeDue(task, old, minute)) return t;
        }
        return -1;
    }
    // A day with a clock change: every scan asked, as it comes. The walk
    // begins somewhat before mktime's midnight, which may lie on either side
    // of the change, and keeps to the minutes of this day.
    for (std::time_t t = std::max(from, (start - 7200) / 60 * 60); t < end + 7200; t += 60) {
        Day holding = Day::Holding(t);
        if (holding < day) continue;
        if (holding > day) break;
        if (TimeDue(task, ScanMomentAt(t - 60).minute, ScanMomentAt(t).minute)) return t;
    }
    return -1;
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
    const std::time_t first = (after / 60 + 1) * 60;
    const std::time_t limit = after + std::time_t(kNextStartYears) * 366 * 86400;
    // The zone is asked only about days whose date matches.
    Day day = Day::Holding(first);
    for (int days = 0; days <= kNextStartYears * 366 + 1; ++days, day = day.Next()) {
        if (!DateMatches(uint16_t(1u << day.month), int16_t(day.mday), uint16_t(1u << day.weekday), task))
            continue;
        std::time_t start = day.Midnight();
        if (start > limit) break;
        std::time_t t = FirstDueOfDay(task, day, first, start, day.Next().Midnight());
        if (t >= 0) return t <= limit ? t : -1;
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
