// The task in its two in-memory forms and the codes its fields hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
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

// Where a table keeps the texts of its tasks: a few large blocks handed
// out in order and given back all at once with the table. A text's room
// is a step of a pointer, with no call through a table of functions (a
// load makes a thousand tasks).
class TextArena final {
public:
    // A first block for about this many bytes of texts.
    explicit TextArena(size_t expected = 0) : blockSize_(std::max<size_t>(expected, 256)) {}
    TextArena(const TextArena &) = delete;
    TextArena &operator=(const TextArena &) = delete;

    char *Allocate(size_t bytes) {
        if (size_t(end_ - next_) < bytes) Grow(bytes);
        char *room = next_;
        next_ += bytes;
        return room;
    }

private:
    void Grow(size_t bytes) {
        size_t size = std::max(bytes, blockSize_);
        blocks_.push_back(std::make_unique<char[]>(size));
        next_ = blocks_.back().get();
        end_ = next_ + size;
        blockSize_ = size * 2;  // the next, if a table outgrows its guess
    }

    std::vector<std::unique_ptr<char[]>> blocks_;  // every block handed out so far
    char *next_ = nullptr;                         // the free room of the last block
    char *end_ = nullptr;
    size_t blockSize_;                             // the size of the next block
};

// Gives a text room in an arena, or on the heap without one. A copy of a
// text gets room on the heap: only a table puts texts in its arena.
template <typename T>
struct TextAllocator {
    using value_type = T;
    TextArena *arena = nullptr;  // null: the heap

    TextAllocator() = default;
    explicit TextAllocator(TextArena *in) : arena(in) {}
    template <typename U>
    TextAllocator(const TextAllocator<U> &other) : arena(other.arena) {}

    T *allocate(size_t n) {
        return arena ? reinterpret_cast<T *>(arena->Allocate(n * sizeof(T))) : std::allocator<T>().allocate(n);
    }
    void deallocate(T *p, size_t n) {
        if (!arena) std::allocator<T>().deallocate(p, n);
    }
    TextAllocator select_on_container_copy_construction() const { return TextAllocator(); }
    template <typename U>
    bool operator==(const TextAllocator<U> &other) const { return arena == other.arena; }
};
using TaskText = std::basic_string<char, std::char_traits<char>, TextAllocator<char>>;

// One record of the TaskTable: what the scan and the launcher work on. Its
// texts live where the table keeps them; a copy of a task has its own.
struct Task {
    Task() = default;
    Task(std::string_view title, std::string_view command, TextArena *texts = nullptr)
        : title(title, TextAllocator<char>(texts)), command(command, TextAllocator<char>(texts)),
          line(TextAllocator<char>(texts)) {}
    Task(const Task &other, TextArena *texts)
        : time(other.time), period(other.period), show(other.show), day(other.day), months(other.months),
          days(other.days), title(other.title, TextAllocator<char>(texts)),
          command(other.command, TextAllocator<char>(texts)), oneShot(other.oneShot), endMark(other.endMark),
          line(other.line, TextAllocator<char>(texts)) {}

    int16_t time = 0;      // hourly: minute of the hour; else minute of the day
    int16_t period = 0;    // PERIOD_*
    int16_t show = 0;      // show code handed to WinExec
    int16_t day = 0;       // day of month, 0: none
    uint16_t months = 0;   // month mask
    uint16_t days = 0;     // day-of-week mask
    TaskText title;        // copied from the entry
    TaskText command;      // what is run: resolved for ordinary tasks
    int16_t oneShot = 0;   // nonzero: one-shot
    int16_t endMark = 0;   // 1 in the end record only
    TaskText line;         // one-shot only: the entry's line it was made from, as SaveTask writes it
};

// A table's arena, a base of the table so that it is made before the
// tasks whose texts it holds and given back after them.
class TaskTexts {
protected:
    TaskTexts() = default;
    explicit TaskTexts(size_t expected) : texts_(expected) {}
    // A copied table has texts of its own (its tasks are copied into them).
    TaskTexts(const TaskTexts &) {}
    TaskTexts &operator=(const TaskTexts &) { return *this; }
    TextArena texts_;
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

    // Where a task made for this table keeps its texts: Task(title, command, Texts()).
    TextArena *Texts() { return &texts_; }

private:
    void CopyFrom(const TaskTable &other) {
        reserve(other.size());
        for (const Task &t : other) emplace_back(t, &texts_);
    }
};
using TaskTableHandle = std::shared_ptr<const TaskTable>;
