#include "core/taskline.h"

#include <charconv>
#include <cstdio>

std::string FormatTaskLine(const TaskEntry &e) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "%#04x,%#04x,%02d:%02d,%02d,%1d,%1d,%1d,", unsigned(e.months),
                          unsigned(e.days), int(e.hour), int(e.minute), int(e.day), int(e.period), int(e.show),
                          int(e.oneShot));
    // The command as %s takes it: up to a NUL.
    return std::string(line, size_t(n)) + e.command.c_str();
}

namespace {

constexpr const char *kFormat = "%x,%x,%d:%d,%d,%d,%d,%d,%n";
constexpr const char *kSeparators = ",,:,,,,,";  // the one after each number of the format

// The eight numbers of a line in the layout this program writes (bare
// digits, the masks with or without 0x) and where the command begins.
// False for anything else, which the scanner then reads: a sign, a blank,
// a number out of range.
bool ReadUsualLayout(std::string_view line, int value[8], size_t *commandAt) {
    const char *p = line.data(), *end = p + line.size();
    for (int i = 0; i < 8; ++i) {
        std::from_chars_result r;
        if (i < 2) {
            if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
            unsigned mask = 0;
            r = std::from_chars(p, end, mask, 16);
            value[i] = int(mask);
        } else {
            r = std::from_chars(p, end, value[i]);
        }
        if (r.ec != std::errc() || r.ptr == end || *r.ptr != kSeparators[i]) return false;
        p = r.ptr + 1;
    }
    *commandAt = size_t(p - line.data());
    return true;
}

}  // namespace

int ParseTaskLine(std::string_view text, TaskEntry *entry, bool emptyCommand) {
    // A read into a buffer ends the line at a NUL.
    std::string_view line = text.substr(0, text.find('\0'));
    int value[8];
    size_t commandAt;
    if (!ReadUsualLayout(line, value, &commandAt)) {
        std::string copy(line);
        unsigned months = 0, days = 0;
        int used = -1;
        if (std::sscanf(copy.c_str(), kFormat, &months, &days, &value[2], &value[3], &value[4], &value[5],
                        &value[6], &value[7], &used) != 8 ||
            used < 0)
            return 0;
        value[0] = int(months);
        value[1] = int(days);
        commandAt = size_t(used);
    }
    if (commandAt == line.size() && !emptyCommand) return 0;
    entry->months = uint16_t(value[0]);
    entry->days = uint16_t(value[1]);
    entry->hour = int16_t(value[2]);
    entry->minute = int16_t(value[3]);
    entry->day = int16_t(value[4]);
    entry->period = int16_t(value[5]);
    entry->show = int16_t(value[6]);
    entry->oneShot = int16_t(value[7]);
    // Everything after the seventh comma.
    entry->command.assign(line.substr(commandAt));
    return 1;
}
