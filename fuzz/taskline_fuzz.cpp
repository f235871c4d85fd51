// Any text as a task line (at most what one read of an entry gives):
// reading it never goes out of bounds and agrees field for field with the
// C library's scanner on the line's format, and is written as printf
// writes the format; a line that reads as a task
// writes out as a line that reads back as the same task.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/taskline.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Same(const TaskEntry &a, const TaskEntry &b) {
    return a.command == b.command && a.months == b.months && a.days == b.days && a.day == b.day &&
           a.hour == b.hour && a.minute == b.minute && a.period == b.period && a.show == b.show &&
           a.oneShot == b.oneShot;
}

// The line read by the general scanner, as the format describes it.
int ScanTaskLine(const char *line, TaskEntry *entry) {
    unsigned months = 0, days = 0;
    int hour = 0, minute = 0, day = 0, period = 0, show = 0, oneShot = 0, used = -1;
    int fields = std::sscanf(line, "%x,%x,%d:%d,%d,%d,%d,%d,%n", &months, &days, &hour, &minute, &day,
                             &period, &show, &oneShot, &used);
    if (fields != 8 || used < 0 || line[used] == '\0') return 0;
    entry->months = uint16_t(months);
    entry->days = uint16_t(days);
    entry->hour = int16_t(hour);
    entry->minute = int16_t(minute);
    entry->day = int16_t(day);
    entry->period = int16_t(period);
    entry->show = int16_t(show);
    entry->oneShot = int16_t(oneShot);
    entry->command = line + used;
    return 1;
}

// The line as printf writes it from the format.
std::string PrintTaskLine(const TaskEntry &e) {
    char line[512];
    std::snprintf(line, sizeof line, "%#04x,%#04x,%02d:%02d,%02d,%1d,%1d,%1d,%s", unsigned(e.months),
                  unsigned(e.days), int(e.hour), int(e.minute), int(e.day), int(e.period), int(e.show),
                  int(e.oneShot), e.command.c_str());
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string line(reinterpret_cast<const char *>(data), std::min(size, kMaxTaskLine + 1));
    TaskEntry entry, scanned;
    int read = ParseTaskLine(line.c_str(), &entry);
    Check(read == ScanTaskLine(line.c_str(), &scanned));
    // The same bytes held without a NUL after them, as a load hands them
    // over from the file's text: read alike, and never beyond their end.
    std::unique_ptr<char[]> held(new char[line.size()]);
    std::memcpy(held.get(), line.data(), line.size());
    TaskEntry viewed;
    Check(ParseTaskLine(std::string_view(held.get(), line.size()), &viewed) == read);
    if (!read) return 0;
    Check(Same(entry, viewed));
    Check(Same(entry, scanned));
    TaskEntry back;
    std::string written = FormatTaskLine(entry);
    Check(written == PrintTaskLine(entry));
    Check(ParseTaskLine(written.c_str(), &back) == 1);
    Check(Same(entry, back));
    return 0;
}
