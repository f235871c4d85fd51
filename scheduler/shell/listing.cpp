// The tasks on the terminal: the list with next starts and last runs, the
// check of the entries, and a task's last output. They only read TIKORA.INI,
// WIN.INI and the state directory: no instance lock, no log entry, no
// message box, so they may run beside a running scheduler.
#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string_view>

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

// A task's title and command are whatever bytes the user put in the task
// file, and the terminal would obey a tab, an escape sequence or a bell among
// them. They are shown in ls -b's style instead: a backslash doubled, a
// control character as its C escape (\t, \n ...) or in octal (\033), as is
// every byte of a character that cannot be printed or that is not valid
// UTF-8 (\377). Blanks stay as they are: the columns are set apart by two.
struct Shown {
    std::string text;  // what is written to the terminal
    size_t columns;    // how many columns the terminal gives it
};

// The length of the UTF-8 sequence at the start of s, its code point in *c;
// 0 when the bytes there are no character (overlong, a surrogate, beyond
// U+10FFFF, cut short or a stray continuation byte).
size_t DecodeUtf8(std::string_view s, char32_t *c) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(0);
    size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                     : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || length > s.size()) return 0;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    *c = code;
    return length;
}

// The columns a printable character takes, or -1 for one that cannot be
// printed. The task file is UTF-8 whatever the caller's locale says, so it is
// measured with the character classes of a UTF-8 locale.
int CharacterColumns(char32_t c) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (c < 0x20 || c == 0x7F) return -1;
    if (c < 0x7F) return 1;
    if (!utf8) return c < 0xA0 ? -1 : 1;  // no UTF-8 tables: one column each
    locale_t previous = uselocale(utf8);
    int columns = iswprint(wint_t(c)) ? wcwidth(wchar_t(c)) : -1;
    uselocale(previous);
    return columns;
}

Shown ShowText(std::string_view s) {
    static constexpr char kNamed[] = "abtnvfr";  // the C escapes of the bytes 7..13
    Shown shown{{}, 0};
    // An escape is plain ASCII: one column a byte.
    auto escape = [&](unsigned char byte) {
        std::string text = byte >= 7 && byte <= 13 ? std::string{'\\', kNamed[byte - 7]}
                                                   : FormatText("\\%03o", byte);
        shown.text += text;
        shown.columns += text.size();
    };
    while (!s.empty()) {
        char32_t c = 0;
        size_t length = DecodeUtf8(s, &c);
        int columns = length ? CharacterColumns(c) : -1;
        if (c == '\\') {
            shown.text += "\\\\";
            shown.columns += 2;
        } else if (columns >= 0) {
            shown.text.append(s.substr(0, length));
            shown.columns += size_t(columns);
        } else {
            for (size_t i = 0; i < std::max<size_t>(length, 1); ++i) escape(static_cast<unsigned char>(s[i]));
        }
        s.remove_prefix(std::max<size_t>(length, 1));
    }
    return shown;
}

void PrintColumns(std::ostream &out, const std::vector<std::vector<std::string>> &rows) {
    std::vector<std::vector<Shown>> cells;
    std::vector<size_t> widths;
    for (const auto &row : rows) {
        cells.emplace_back();
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i) {
            cells.back().push_back(ShowText(row[i]));
            widths[i] = std::max(widths[i], cells.back().back().columns);
        }
    }
    for (const auto &row : cells) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i].text;
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].columns + 2, ' ');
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
            err << BogusTaskText(ShowText(entry.task.title).text) << "\n";
        else
            tasks.push_back(&entry.task);
    }
    if (tasks.empty()) {
        out << "No tasks in " << ShowText(file.path).text << ".\n";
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
            out << BogusTaskText(ShowText(entry.task.title).text) << "\n";
            ++problems;
        } else if (entry.task.title[0] != '#' && !ResolveKnownCommand(std::string(entry.task.command), &resolved)) {
            // Meta tasks hold an argument, not a command: no file-type check.
            out << UnknownTypeText(ShowText(entry.task.command).text) << "\n";
            ++problems;
        }
    }
    out << FormatText("%d task(s) checked in %s, %d problem(s).\n", int(file.entries.size()),
                      ShowText(file.path).text.c_str(), problems);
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
