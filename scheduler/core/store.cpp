// The [Tasks] section of TIKORA.INI: reading, writing and deleting entries,
// loading the TaskTable, and the file-type check every ordinary command
// passes on its way into the table.
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "tikora.h"
#include "win16/ascii.h"
#include "win16/bytes.h"

namespace {

// The most one read of an entry returns; a longer value cannot be stored.
constexpr int kReadBuffer = int(kMaxTaskLine) + 1;

// Lists the keys of a section in file order, however many there are.
std::vector<std::string> SectionKeys(const char *section) {
    std::vector<char> buffer(4096);
    for (;;) {
        int n = GetPrivateProfileString(section, nullptr, "", buffer.data(), int(buffer.size()),
                                        kIniFile);
        if (n < int(buffer.size()) - 2) {
            std::vector<std::string> keys;
            for (const char *p = buffer.data(); *p; p += std::strlen(p) + 1) keys.emplace_back(p);
            return keys;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string Lower(const std::string &s) { return win16::Fold(s); }

// Loads nest: one waiting in the file-type warning lets a scan or a dialog
// load again meanwhile. The load that began last has read the newest file,
// so an older load that ends after it hands back that table, not its own.
struct Loads {
    unsigned begun = 0;      // loads begun so far
    unsigned newest = 0;     // the latest-begun load that has ended
    TaskTableHandle table;   // what that load made, while any load runs
    int count = 0;           // and its task count
    int running = 0;         // loads under way (nested)
};
Loads loads;

// Ends load number mine with its own result, or with a newer one's.
TaskTableHandle EndLoad(unsigned mine, TaskTableHandle made, int count) {
    if (loads.newest > mine) {
        made = loads.table;
        count = loads.count;
    } else {
        loads.newest = mine;
        loads.table = made;
        loads.count = count;
    }
    if (--loads.running == 0) loads.table.reset();
    TaskCount = count;
    return made;
}

}  // namespace

namespace {

// What WIN.INI says of file types, read once for all the commands of a load.
class FileTypes {
public:
    // What the file type of command's program puts before the command:
    // nothing for a program, the associated program and a blank for an
    // associated type. False when the type is neither.
    bool Prefix(std::string_view command, std::string *prefix);

private:
    struct Type {
        uint32_t extension;  // folded, its bytes and their count packed (see Pack)
        bool known;          // a program, or an associated type
        std::string prefix;  // what goes before the command
    };
    // An extension of up to three bytes as one number: the bytes in the low
    // three bytes, their count in the top one.
    static uint32_t Pack(std::string_view extension) {
        uint32_t packed = uint32_t(extension.size()) << 24;
        for (size_t i = 0; i < extension.size(); ++i) packed |= uint32_t(uint8_t(extension[i])) << (8 * i);
        return packed;
    }
    bool listRead_ = false;
    std::string programs_;     // [windows] programs, folded
    std::vector<Type> types_;  // each extension met, looked up once; a load meets few
    std::string program_;      // the command's first word
};

bool FileTypes::Prefix(std::string_view command, std::string *prefix) {
    prefix->clear();
    // Only the program decides, as WinExec will find it: the first word
    // (double quotes group), so a dot in an argument (gedit notes.txt) or
    // in a directory (~/.local/bin/tool) makes no file type. A line WinExec
    // cannot split is left for the start to report.
    size_t from = 0, end, n = command.size();
    while (from < n && (command[from] == ' ' || command[from] == '\t')) ++from;
    end = std::min(win16::FindAnyOf(command, ' ', '\t', '"', from), n);
    std::string_view program;
    bool plain = end == n || command[end] != '"';
    if (plain) {
        // No quote before the first blank: the program is that run, and the
        // rest matters only if it leaves a quote open.
        program = command.substr(from, end - from);
    } else {
        if (!win16::CommandLineProgram(command, &program_)) return true;
        program = program_;
    }
    size_t name = win16::FindLastByte(program, '/');
    size_t dot = win16::FindByte(program, '.', name == std::string_view::npos ? 0 : name + 1);
    if (dot == std::string_view::npos) return true;
    if (plain) {
        bool open = false;
        for (size_t q = end; (q = win16::FindByte(command, '"', q)) != std::string_view::npos; ++q) open = !open;
        if (open) return true;
    }
    char folded[3];
    size_t length = std::min<size_t>(program.size() - dot - 1, sizeof folded);
    for (size_t i = 0; i < length; ++i) folded[i] = win16::FoldChar(program[dot + 1 + i]);
    std::string_view extension(folded, length);

    uint32_t packed = Pack(extension);
    auto type = std::find_if(types_.begin(), types_.end(), [packed](const Type &t) { return t.extension == packed; });
    if (type == types_.end()) {
        char text[kTextBuffer];
        if (!listRead_) {
            GetProfileString("windows", "programs", "", text, sizeof text);
            programs_ = Lower(text);
            listRead_ = true;
        }
        Type found{packed, true, ""};
        if (programs_.find(extension) == std::string::npos) {
            GetProfileString("extensions", std::string(extension).c_str(), "", text, sizeof text);
            std::string_view association = text;
            size_t blank = association.find(' ');
            // A value without a blank names just the program.
            if (!association.empty())
                found.prefix = blank == std::string_view::npos ? std::string(association) + ' '
                                                               : std::string(association.substr(0, blank + 1));
            found.known = !found.prefix.empty();
        }
        types_.push_back(std::move(found));
        type = types_.end() - 1;
    }
    *prefix = type->prefix;
    return type->known;
}

// Whether the command's type is known, warning (when asked to) of an
// unknown one; *prefix receives what goes before the command.
bool Known(FileTypes &types, std::string_view command, std::string *prefix) {
    bool known = types.Prefix(command, prefix);
    if (!known && Warning)
        MessageBox(nullptr, UnknownTypeText(std::string(command)).c_str(), kAppName, MB_ICONEXCLAMATION);
    return known;
}

// The file GetProfileString reads.
constexpr const char *kWinIniFile = "WIN.INI";

// What the last load made, so that the next one copies the tasks whose
// entries did not change instead of reading them again, and hands back the
// very table when nothing changed.
struct LastLoad {
    win16::ProfileSection tasks;    // the [Tasks] entries it read, holding that copy of the file
    win16::ProfileSection windows;  // the WIN.INI copy its file types came from
    TaskTableHandle table;          // what it made
    std::vector<int> made;          // per entry, its task in table; -1: to be read again
                                    // (a bogus line, or an unknown type that warns)
};
std::shared_ptr<const LastLoad> lastLoad;

using Entries = std::vector<std::pair<std::string_view, std::string_view>>;

// The last load's tasks for entries whose title and line are byte for byte
// the same, read against the same WIN.INI.
class Reuse {
public:
    Reuse(const LastLoad *last, const win16::ProfileSection &windows)
        : last_(last && last->table && last->windows.Version() == windows.Version() ? last : nullptr) {}

    // Counts the entries from the top that are the same as the last
    // load's; true when that is all of them and none is to be read again:
    // the last table stands.
    bool All(const Entries &entries) {
        if (!last_) return false;
        const Entries &before = last_->tasks.Entries();
        size_t n = std::min(before.size(), entries.size());
        while (same_ < n && before[same_] == entries[same_]) ++same_;
        return same_ == before.size() && same_ == entries.size() &&
               std::find(last_->made.begin(), last_->made.end(), -1) == last_->made.end();
    }

    // The last load's task for entry i, or null.
    const Task *Find(size_t i, std::string_view title, std::string_view value) {
        if (!last_) return nullptr;
        auto task = [this](size_t at) {
            return last_->made[at] < 0 ? nullptr : &(*last_->table)[size_t(last_->made[at])];
        };
        if (i < same_) return task(i);
        const Entries &before = last_->tasks.Entries();
        if (i < before.size()) {
            if (win16::SameBytes(before[i].second, value) && win16::SameBytes(before[i].first, title)) return task(i);
            // Most likely this very entry, changed: not worth a search.
            if (LooksAlike(before[i].first, title)) return nullptr;
        }
        // Entries came or went above this one: find it by its title.
        if (byTitle_.empty())
            for (size_t k = 0; k < before.size(); ++k) byTitle_.emplace(before[k].first, k);
        auto it = byTitle_.find(title);
        if (it == byTitle_.end() || before[it->second].second != value) return nullptr;
        return task(it->second);
    }

private:
    // A quick look that tells most titles apart; a title taken for another
    // only costs its task a fresh read.
    static bool LooksAlike(std::string_view a, std::string_view b) {
        return a.size() == b.size() && a.front() == b.front() && a.back() == b.back();
    }

    const LastLoad *last_;
    size_t same_ = 0;  // entries from the top known to be the same
    std::unordered_map<std::string_view, size_t> byTitle_;
};

}  // namespace

namespace {

// Converts one stored value as a read into a buffer of kReadBuffer + 1
// bytes would give it back. One byte more than a stored line may hold tells
// a hand-made line that is too long from one that fits; such a line is
// refused, not cut.
int ReadTaskValue(std::string_view value, TaskEntry *entry, std::string_view *command) {
    if (value.empty() || value.size() > kMaxTaskLine) return 0;
    return ParseTaskLine(value, entry, command);
}

}  // namespace

int ReadTask(const char *title, TaskEntry *entry) {
    char buffer[kReadBuffer + 1] = {};
    int n = GetPrivateProfileString(kTasksSection, title, "", buffer, sizeof buffer, kIniFile);
    entry->title = title;
    std::string_view command;
    if (!ReadTaskValue(std::string_view(buffer, size_t(n)), entry, &command)) return 0;
    entry->command.assign(command);
    return 1;
}

int SaveTask(const TaskEntry &entry) {
    std::string line = FormatTaskLine(entry);
    if (line.size() > kMaxTaskLine) return 0;
    // The profile refuses a title it could not read back (a line break, "="
    // or a leading "[" or ";"): that is a refusal too, not a success.
    return WritePrivateProfileString(kTasksSection, entry.title.c_str(), line.c_str(), kIniFile) ? 1 : 0;
}

int DeleteTask(const char *title) {
    if (!WritePrivateProfileString(kTasksSection, title, nullptr, kIniFile)) {
        // The entry stays, and a one-shot task with it runs again: the user
        // hears why the file would not change.
        int err = errno;
        ReportError(FormatText("Couldn't delete task `%s' (%s).", title,
                               err ? std::strerror(err) : win16::ProfileWriteError()),
                    MB_ICONEXCLAMATION);
        return 0;
    }
    if (Logging) AppendLog(FormatText("Task `%s' deleted.", title));
    return 1;
}

std::vector<std::string> TaskTitles() { return SectionKeys(kTasksSection); }

namespace {

// The scan's record of entry: its fields besides the texts it was made
// with, command being the entry's own.
void FillTask(const TaskEntry &entry, std::string_view command, Task *task) {
    task->time = entry.period == PERIOD_HOURLY ? entry.minute : int16_t(entry.hour * 60 + entry.minute);
    task->period = entry.period;
    task->show = entry.show;
    task->day = entry.day;
    task->months = entry.months;
    task->days = entry.days;
    task->oneShot = entry.oneShot;
    // Only a one-shot task is ever compared with its entry again.
    if (entry.oneShot) task->line = FormatTaskLine(entry, command);
}

}  // namespace

Task TaskFromEntry(const TaskEntry &entry) {
    Task task(entry.title, entry.command);
    FillTask(entry, entry.command, &task);
    return task;
}

TaskTableHandle LoadTasks() {
    // One look at the files answers every read of the load, and the whole
    // table comes from one version of them: the section is walked once,
    // not read key by key.
    win16::ProfileBatch batch;
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    unsigned mine = ++loads.begun;
    ++loads.running;
    std::shared_ptr<TaskTable> table;
    std::optional<win16::ProfileSection> section, windows;
    // A load started while this one waits in a warning may replace the
    // last load; this one keeps what it began with.
    std::shared_ptr<const LastLoad> last = lastLoad;
    std::vector<int> made;
    try {
        section.emplace(kTasksSection, kIniFile);
        windows.emplace("windows", kWinIniFile);
    } catch (const std::bad_alloc &) {
        SetCursor(previous);
        ReportError("Not enough memory to load tasks. Yer screwed.", MB_ICONHAND);
        return EndLoad(mine, nullptr, 0);
    }
    try {
        // Titles, commands and their ends, with room for what file types add.
        size_t textBytes = 0;
        for (const auto &[title, value] : section->Entries()) textBytes += title.size() + value.size() + 16;
        table = std::make_shared<TaskTable>(textBytes);
    } catch (const std::bad_alloc &) {
        SetCursor(previous);
        ReportError("Not enough memory for task list. Yer screwed.", MB_ICONHAND);
        return EndLoad(mine, nullptr, 0);
    }
    try {
        table->reserve(section->Entries().size() + 1);
        made.reserve(section->Entries().size());
    } catch (const std::bad_alloc &) {
        SetCursor(previous);
        ReportError("Not enough memory to load tasks. Yer screwed.", MB_ICONHAND);
        return EndLoad(mine, nullptr, 0);
    }

    Reuse reuse(last.get(), *windows);
    if (reuse.All(section->Entries())) {
        SetCursor(previous);
        return EndLoad(mine, last->table, int(last->table->size()) - 1);
    }
    FileTypes types;
    TaskEntry entry;  // one for all; its command stays empty: the line's is read in place
    std::string_view command;
    std::string prefix, run;
    for (size_t i = 0; i < section->Entries().size(); ++i) {
        auto [title, value] = section->Entries()[i];
        if (const Task *same = reuse.Find(i, title, value)) {
            made.push_back(int(table->size()));
            table->emplace_back(*same, table->Texts());
            continue;
        }
        if (!ReadTaskValue(value, &entry, &command)) {
            made.push_back(-1);
            ReportError(BogusTaskText(std::string(title)), MB_ICONEXCLAMATION);
            continue;
        }
        prefix.clear();
        bool known = title[0] == '#' || Known(types, command, &prefix);
        made.push_back(known ? int(table->size()) : -1);
        // Made with its texts, not filled with them: one copy each.
        std::string_view runs = command;
        if (!prefix.empty()) runs = run.assign(prefix).append(command);
        FillTask(entry, command, &table->emplace_back(title, runs, table->Texts()));
    }
    int count = int(table->size());
    Task end;
    end.endMark = 1;
    table->push_back(std::move(end));
    SetCursor(previous);
    TaskTableHandle handle = count == 0 ? nullptr : TaskTableHandle(table);
    lastLoad = std::make_shared<LastLoad>(LastLoad{std::move(*section), std::move(*windows), handle, std::move(made)});
    return EndLoad(mine, handle, count);
}

void SetMemoryPolicy() {
    // Blocks below 4 MiB come from the heap (a million-line log's block is
    // still mapped, and given back whole), and up to 8 MiB of freed heap
    // stays for the next reload.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

TaskTableHandle ReloadTasks(TaskTableHandle old) {
    // A scan that still walks the old table holds its own reference to it.
    old.reset();
    return LoadTasks();
}

bool ResolveKnownCommand(const std::string &command, std::string *resolved) {
    std::string prefix;
    bool known = FileTypes().Prefix(command, &prefix);
    *resolved = prefix + command;
    return known;
}

std::string ResolveCommand(const std::string &command) {
    FileTypes types;
    std::string prefix;
    Known(types, command, &prefix);
    return prefix + command;
}

std::string BogusTaskText(const std::string &title) {
    return FormatText("Ignoring bogus task %s.", title.c_str());
}

std::string UnknownTypeText(const std::string &command) {
    return FormatText("Warning: %s is neither a program nor an associated file type.", command.c_str());
}
