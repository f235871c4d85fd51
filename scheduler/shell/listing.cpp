// The tasks on the terminal: the list with next starts and last runs, the
// check of the entries, and a task's last output. They only read TIKORA.INI,
// WIN.INI and the state directory: no instance lock, no log entry, no
// message box, so they may run beside a running scheduler.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "tikora.h"

namespace {

struct TaskFile {
    struct Entry {
        bool bogus;  // the entry does not read as a task
        Task task;   // its title always; the rest when it reads
    };
    std::string path;            // where TIKORA.INI is (or would be)
    std::vector<Entry> entries;  // in file order
    bool enabled = true;         // [Options] Enable
};

TaskFile ReadTaskFile() {
    TaskFile file;
    // A Windows directory that does not exist yet has no tasks; looking must
    // not create it.
    std::string dir = win16::WindowsDirectoryName();
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        file.path = dir + "/" + kIniFile;
        return file;
    }
    file.path = win16::ProfilePath(kIniFile);
    file.enabled = GetPrivateProfileInt(kOptionsSection, "Enable", 1, kIniFile) != 0;
    for (const std::string &title : TaskTitles()) {
        TaskEntry entry;
        if (ReadTask(title.c_str(), &entry)) {
            file.entries.push_back({false, TaskFromEntry(entry)});
        } else {
            Task task;
            task.title = title;
            file.entries.push_back({true, task});
        }
    }
    return file;
}

std::string MinuteText(std::time_t t) {
    if (t < 0) return "never";
    std::tm tm{};
    localtime_r(&t, &tm);
    return FormatText("%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min);
}

// Characters, not bytes, so that titles in any language line up.
size_t Width(const std::string &s) {
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void PrintColumns(std::ostream &out, const std::vector<std::vector<std::string>> &rows) {
    std::vector<size_t> widths;
    for (const auto &row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
    }
    for (const auto &row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - Width(row[i]) + 2, ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << "\n";
    }
}

}  // namespace

int ListTasks(std::ostream &out, std::ostream &err, std::time_t now) {
    TaskFile file = ReadTaskFile();
    std::vector<const Task *> tasks;
    for (const auto &entry : file.entries) {
        if (entry.bogus)
            err << BogusTaskText(std::string(entry.task.title)) << "\n";
        else
            tasks.push_back(&entry.task);
    }
    if (tasks.empty()) {
        out << "No tasks in " << file.path << ".\n";
    } else {
        struct Listed {
            std::time_t next;
            const Task *task;
        };
        std::vector<Listed> listed;
        for (const Task *task : tasks) listed.push_back({NextStart(*task, now), task});
        // Soonest first; those that never start last; the file's order within.
        std::stable_sort(listed.begin(), listed.end(), [](const Listed &a, const Listed &b) {
            if ((a.next < 0) != (b.next < 0)) return b.next < 0;
            return a.next < b.next;
        });
        std::map<std::string, LastRun> lastRuns = ReadLastRuns();
        std::vector<std::vector<std::string>> rows{{"NEXT START", "TITLE", "SCHEDULE", "LAST RUN", "COMMAND"}};
        for (const Listed &l : listed) {
            std::string title(l.task->title);
            std::string last = "-";
            if (auto run = lastRuns.find(title); run != lastRuns.end()) {
                // Its process gone while no scheduler saw it end: how it
                // ended is not known.
                LastRun shown = run->second;
                if (RunGone(shown)) shown.outcome = LastRun::Unknown;
                last = LastRunText(shown);
            }
            rows.push_back({MinuteText(l.next), title, ScheduleText(*l.task), last, std::string(l.task->command)});
        }
        PrintColumns(out, rows);
    }
    if (!file.enabled) out << "Tikora is currently disabled.\n";
    return 0;
}

int CheckTasks(std::ostream &out, std::ostream &) {
    TaskFile file = ReadTaskFile();
    int problems = 0;
    for (const auto &entry : file.entries) {
        std::string resolved;
        if (entry.bogus) {
            out << BogusTaskText(std::string(entry.task.title)) << "\n";
            ++problems;
        } else if (entry.task.title[0] != '#' && !ResolveKnownCommand(std::string(entry.task.command), &resolved)) {
            // Meta tasks hold an argument, not a command: no file-type check.
            out << UnknownTypeText(std::string(entry.task.command)) << "\n";
            ++problems;
        }
    }
    out << FormatText("%d task(s) checked in %s, %d problem(s).\n", int(file.entries.size()),
                      file.path.c_str(), problems);
    return problems ? 1 : 0;
}

int ShowOutput(const std::string &title, std::ostream &out, std::ostream &err) {
    // Titles compare without regard to case, as the task file's keys do.
    TaskFile file = ReadTaskFile();
    std::string stored = title;
    bool known = false;
    for (const auto &entry : file.entries) {
        if (strcasecmp(entry.task.title.c_str(), title.c_str()) == 0) {
            stored = std::string(entry.task.title);
            known = true;
            break;
        }
    }
    // The output of a task no longer in the file (a one-shot task is
    // removed when it starts) is still shown while it is kept. A run going
    // on shows what it has written so far.
    std::string path = OutputPath(stored), text;
    bool read = KeptOutputText(path, &text);
    if (!read && errno == ENOENT && !known) {
        path = OutputPath(title);
        read = KeptOutputText(path, &text);
    }
    if (!read) {
        if (errno != ENOENT)
            err << "tikora: cannot read " << path << ": " << std::strerror(errno) << "\n";
        else if (known)
            err << "tikora: no output of task `" << stored << "' is kept yet; it is kept when a run ends.\n";
        else
            err << "tikora: no task `" << title << "' in " << file.path << ", and no output kept for one.\n";
        return 1;
    }
    out << text;
    return 0;
}
