// The [Tasks] section of TIKORA.INI: reading, writing and deleting entries,
// loading the TaskTable, and the file-type check every ordinary command
// passes on its way into the table.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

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

int ReadTask(const char *title, TaskEntry *entry) {
    // One byte more than a stored line may hold tells a hand-made line that
    // is too long from one that fits; such a line is refused, not cut.
    char buffer[kReadBuffer + 1] = {};
    int n = GetPrivateProfileString(kTasksSection, title, "", buffer, sizeof buffer, kIniFile);
    if (n == 0 || n > int(kMaxTaskLine)) return 0;
    entry->title = title;
    return ParseTaskLine(buffer, entry);
}

int SaveTask(const TaskEntry &entry) {
    std::string line = FormatTaskLine(entry);
    if (line.size() > kMaxTaskLine) return 0;
    // The profile refuses a title it could not read back (a line break, "="
    // or a leading "[" or ";"): that is a refusal too, not a success.
    return WritePrivateProfileString(kTasksSection, entry.title.c_str(), line.c_str(), kIniFile) ? 1 : 0;
}

void DeleteTask(const char *title) {
    WritePrivateProfileString(kTasksSection, title, nullptr, kIniFile);
    if (Logging) AppendLog(FormatText("Task `%s' deleted.", title));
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
    task.oneShot = entry.oneShot;
    task.title = entry.title;
    task.command = entry.command;
    task.line = FormatTaskLine(entry);
    return task;
}

TaskTableHandle LoadTasks() {
    // One look at the files answers every read of the load, and the whole
    // table comes from one version of them.
    win16::ProfileBatch batch;
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    unsigned mine = ++loads.begun;
    ++loads.running;
    std::shared_ptr<TaskTable> table;
    std::vector<std::string> titles;
    try {
        table = std::make_shared<TaskTable>();
    } catch (const std::bad_alloc &) {
        SetCursor(previous);
        ReportError("Not enough memory for task list. Yer screwed.", MB_ICONHAND);
        return EndLoad(mine, nullptr, 0);
    }
    try {
        titles = TaskTitles();
    } catch (const std::bad_alloc &) {
        SetCursor(previous);
        ReportError("Not enough memory to load tasks. Yer screwed.", MB_ICONHAND);
        return EndLoad(mine, nullptr, 0);
    }

    for (const std::string &title : titles) {
        TaskEntry entry;
        if (!ReadTask(title.c_str(), &entry)) {
            ReportError(BogusTaskText(title), MB_ICONEXCLAMATION);
            continue;
        }
        Task task = TaskFromEntry(entry);
        if (entry.title[0] != '#') task.command = ResolveCommand(entry.command);
        table->push_back(std::move(task));
    }
    int count = int(table->size());
    Task end;
    end.endMark = 1;
    table->push_back(end);
    SetCursor(previous);
    return EndLoad(mine, count == 0 ? nullptr : TaskTableHandle(table), count);
}

TaskTableHandle ReloadTasks(TaskTableHandle old) {
    // A scan that still walks the old table holds its own reference to it.
    old.reset();
    return LoadTasks();
}

bool ResolveKnownCommand(const std::string &command, std::string *resolved) {
    *resolved = command;
    // Only the program decides, as WinExec will find it: the first word
    // (double quotes group), so a dot in an argument (gedit notes.txt) or
    // in a directory (~/.local/bin/tool) makes no file type. A line WinExec
    // cannot split is left for the start to report.
    std::vector<std::string> words;
    if (!win16::CommandLineWords(command.c_str(), &words)) return true;
    const std::string &program = words.front();
    size_t name = program.rfind('/');
    size_t dot = program.find('.', name == std::string::npos ? 0 : name + 1);
    if (dot == std::string::npos) return true;
    std::string extension = Lower(program.substr(dot + 1, 3));

    char list[kTextBuffer] = {};
    GetProfileString("windows", "programs", "", list, sizeof list);
    if (Lower(list).find(extension) != std::string::npos) return true;

    char value[kTextBuffer] = {};
    GetProfileString("extensions", extension.c_str(), "", value, sizeof value);
    std::string association = value;
    if (!association.empty()) {
        size_t blank = association.find(' ');
        // A value without a blank names just the program.
        association = blank == std::string::npos ? association + ' ' : association.substr(0, blank + 1);
        *resolved = association + command;
        return true;
    }
    return false;
}

std::string ResolveCommand(const std::string &command) {
    std::string resolved;
    if (!ResolveKnownCommand(command, &resolved) && Warning)
        MessageBox(nullptr, UnknownTypeText(command).c_str(), kAppName, MB_ICONEXCLAMATION);
    return resolved;
}

std::string BogusTaskText(const std::string &title) {
    return FormatText("Ignoring bogus task %s.", title.c_str());
}

std::string UnknownTypeText(const std::string &command) {
    return FormatText("Warning: %s is neither a program nor an associated file type.", command.c_str());
}
