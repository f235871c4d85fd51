// The task in its two in-memory forms and the codes its fields hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Period codes.
enum : int16_t { PERIOD_AS_SHOWN = 0, PERIOD_HOURLY = 1, PERIOD_DAILY = 2, PERIOD_WEEKLY = 3, PERIOD_MONTHLY = 4 };

// Masks a new task starts with: every month, no weekday.
inline constexpr uint16_t kAllMonths = 0x0fff;

// One [Tasks] entry in fields: the form that is read, edited and written back.
struct TaskEntry {
    std::string title;    // the entry's key; unique without regard to case
    std::string command;  // command line, or a meta task's argument
    uint16_t months = 0;  // bit m: month m allowed (0 = January)
    uint16_t days = 0;    // bit d: weekday d allowed (0 = Sunday)
    int16_t day = 0;      // day of month 1..31, 0: none
    int16_t hour = 0;     // 0..23
    int16_t minute = 0;   // 0..59
    int16_t period = 0;   // PERIOD_*
    int16_t show = 0;     // show code handed to WinExec
    int16_t oneShot = 0;  // nonzero: removed after the scan that starts it
};

// One record of the TaskTable: what the scan and the launcher work on.
struct Task {
    int16_t time = 0;      // hourly: minute of the hour; else minute of the day
    int16_t period = 0;    // PERIOD_*
    int16_t show = 0;      // show code handed to WinExec
    int16_t day = 0;       // day of month, 0: none
    uint16_t months = 0;   // month mask
    uint16_t days = 0;     // day-of-week mask
    std::string title;     // copied from the entry
    std::string command;   // what is run: resolved for ordinary tasks
    int16_t oneShot = 0;   // nonzero: one-shot
    int16_t endMark = 0;   // 1 in the end record only
    std::string line;      // one-shot only: the entry's line it was made from, as SaveTask writes it
};

// The tasks in file order followed by the end record. A table is never
// empty: with no valid task there is no table at all (a null handle). A scan
// that holds a handle keeps its table alive while a reload replaces the
// program's current one.
using TaskTable = std::vector<Task>;
using TaskTableHandle = std::shared_ptr<const TaskTable>;
