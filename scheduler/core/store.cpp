// The [Tasks] section of TIKORA.INI: reading, writing and deleting entries,
// loading the TaskTable, and the file-type check every ordinary command
// passes on its way into the table.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "tikora.h"
#include "win16/ascii.h"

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

// What WIN.INI says of file types, read once for all the commands of a load.
class FileTypes {
public:
    // What the file type of command's program puts before the command:
    // nothing for a program, the associated program and a blank for an
    // associated type. False when the type is neither.
    bool Prefix(std::string_view command, std::string *prefix);

private:
    struct Type {
        std::string extension;  // folded, up to three bytes
        bool known;             // a program, or an associated type
        std::string prefix;     // what goes before the command
    };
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
    if (!win16::CommandLineProgram(command, &program_)) return true;
    size_t name = program_.rfind('/');
    size_t dot = program_.find('.', name == std::string::npos ? 0 : name + 1);
    if (dot == std::string::npos) return true;
    std::string extension = win16::Fold(std::string_view(program_).substr(dot + 1, 3));
    auto type = std::find_if(types_.begin(), types_.end(), [&](const Type &t) { return t.extension == extension; });
    if (type == types_.end()) {
        char text[kTextBuffer];
        if (!listRead_) {
            GetProfileString("windows", "programs", "", text, sizeof text);
            programs_ = win16::Fold(text);
            listRead_ = true;
        }
        Type found{extension, true, ""};
        if (programs_.find(extension) == std::string::npos) {
            GetProfileString("extensions", extension.c_str(), "", text, sizeof text);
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

// Converts one stored value as a read into a buffer of kReadBuffer + 1
// bytes would give it back. One byte more than a stored line may hold tells
// a hand-made line that is too long from one that fits; such a line is
// refused, not cut. A meta task may have no command ("#print_log" takes
// none, and the add-task dialog stores it so); a program task may not.
int ReadTaskValue(std::string_view title, std::string_view value, TaskEntry *entry) {
    if (value.empty() || value.size() > kMaxTaskLine) return 0;
    return ParseTaskLine(value, entry, title.starts_with('#'));
}

}  // namespace

int ReadTask(const char *title, TaskEntry *entry) {
    char buffer[kReadBuffer + 1] = {};
    int n = GetPrivateProfileString(kTasksSection, title, "", buffer, sizeof buffer, kIniFile);
    entry->title = title;
    return ReadTaskValue(title, std::string_view(buffer, size_t(n)), entry);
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

Task TaskFromEntry(const TaskEntry &entry) {
    Task task;
    task.time = entry.period == PERIOD_HOURLY ? entry.minute : int16_t(entry.hour * 60 + entry.minute);
    task.period = entry.period;
    task.show = entry.show;
    task.day = entry.day;
    task.months = entry.months;
    task.days = entry.days;
    task.title = entry.title;
    task.command = entry.command;
    task.oneShot = entry.oneShot;
    // Only a one-shot task is ever compared with its entry again.
    if (entry.oneShot) task.line = FormatTaskLine(entry);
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
    std::optional<win16::ProfileSection> section;
    try {
        section.emplace(kTasksSection, kIniFile);
    } catch (const std::bad_alloc &) {
        SetCursor(previous);
        ReportError("Not enough memory to load tasks. Yer screwed.", MB_ICONHAND);
        return EndLoad(mine, nullptr, 0);
    }
    try {
        table = std::make_shared<TaskTable>();
        table->reserve(section->Entries().size() + 1);
    } catch (const std::bad_alloc &) {
        SetCursor(previous);
        ReportError("Not enough memory for task list. Yer screwed.", MB_ICONHAND);
        return EndLoad(mine, nullptr, 0);
    }

    FileTypes types;
    TaskEntry entry;
    for (const auto &[title, value] : section->Entries()) {
        if (!ReadTaskValue(title, value, &entry)) {
            ReportError(BogusTaskText(std::string(title)), MB_ICONEXCLAMATION);
            continue;
        }
        entry.title = title;
        Task task = TaskFromEntry(entry);
        // A meta task's command is its argument: no file type.
        if (task.title[0] != '#') {
            std::string prefix;
            Known(types, task.command, &prefix);
            task.command.insert(0, prefix);
        }
        table->push_back(std::move(task));
    }
    int count = int(table->size());
    Task end;
    end.endMark = 1;
    table->push_back(std::move(end));
    SetCursor(previous);
    return EndLoad(mine, count == 0 ? nullptr : TaskTableHandle(table), count);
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
