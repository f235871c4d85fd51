// The task in its two in-memory forms and the codes its fields hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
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

// One record of the TaskTable: what the scan and the launcher work on. Its
// texts live where the table keeps them; a copy of a task has its own.
struct Task {
    Task() = default;
    explicit Task(std::pmr::memory_resource *texts) : title(texts), command(texts), line(texts) {}
    Task(std::string_view title, std::string_view command,
         std::pmr::memory_resource *texts = std::pmr::get_default_resource())
        : title(title, texts), command(command, texts), line(texts) {}
    Task(const Task &other, std::pmr::memory_resource *texts)
        : time(other.time), period(other.period), show(other.show), day(other.day), months(other.months),
          days(other.days), title(other.title, texts), command(other.command, texts), oneShot(other.oneShot),
          endMark(other.endMark), line(other.line, texts) {}

    int16_t time = 0;           // hourly: minute of the hour; else minute of the day
    int16_t period = 0;         // PERIOD_*
    int16_t show = 0;           // show code handed to WinExec
    int16_t day = 0;            // day of month, 0: none
    uint16_t months = 0;        // month mask
    uint16_t days = 0;          // day-of-week mask
    std::pmr::string title;     // copied from the entry
    std::pmr::string command;   // what is run: resolved for ordinary tasks
    int16_t oneShot = 0;        // nonzero: one-shot
    int16_t endMark = 0;        // 1 in the end record only
    std::pmr::string line;      // one-shot only: the entry's line it was made from, as SaveTask writes it
};

// Where a table keeps the texts of its tasks: a few large blocks instead
// of a string each, given back all at once with the table.
class TaskTexts {
protected:
    TaskTexts() = default;
    explicit TaskTexts(size_t expected) : texts_(std::max<size_t>(expected, 64)) {}
    // A copied table has texts of its own (its tasks are copied into them).
    TaskTexts(const TaskTexts &) {}
    TaskTexts &operator=(const TaskTexts &) { return *this; }
    std::pmr::monotonic_buffer_resource texts_;
};

// The tasks in file order followed by the end record. A table is never
// empty: with no valid task there is no table at all (a null handle). A scan
// that holds a handle keeps its table alive while a reload replaces the
// program's current one.
class TaskTable : private TaskTexts, public std::vector<Task> {
public:
    using std::vector<Task>::vector;
    TaskTable() = default;
    // A table for texts of about this many bytes in all: one block for them.
    explicit TaskTable(size_t textBytes) : TaskTexts(textBytes) {}
    // Tasks whose texts live in another table are copied, never moved.
    TaskTable(const TaskTable &other) : TaskTexts(), std::vector<Task>() { CopyFrom(other); }
    TaskTable(TaskTable &&other) : TaskTable(static_cast<const TaskTable &>(other)) {}
    TaskTable &operator=(const TaskTable &other) {
        if (this != &other) {
            clear();
            CopyFrom(other);
        }
        return *this;
    }
    TaskTable &operator=(TaskTable &&other) { return *this = static_cast<const TaskTable &>(other); }

    // Where a task made for this table keeps its texts: Task(Texts()).
    std::pmr::memory_resource *Texts() { return &texts_; }

private:
    void CopyFrom(const TaskTable &other) {
        reserve(other.size());
        for (const Task &t : other) emplace_back(t, &texts_);
    }
};
using TaskTableHandle = std::shared_ptr<const TaskTable>;
