#include "core/taskline.h"

#include <cstdio>

std::string FormatTaskLine(const TaskEntry &e) {
    const char *format = "%#04x,%#04x,%02d:%02d,%02d,%1d,%1d,%1d,%s";
    auto print = [&](char *out, size_t size) {
        return std::snprintf(out, size, format, unsigned(e.months), unsigned(e.days), int(e.hour),
                             int(e.minute), int(e.day), int(e.period), int(e.show), int(e.oneShot),
                             e.command.c_str());
    };
    int n = print(nullptr, 0);
    if (n <= 0) return {};
    std::string line(size_t(n) + 1, '\0');
    print(line.data(), line.size());
    line.resize(size_t(n));
    return line;
}

int ParseTaskLine(const char *line, TaskEntry *entry) {
    unsigned months = 0, days = 0;
    int hour = 0, minute = 0, day = 0, period = 0, show = 0, oneShot = 0, used = -1;
    int fields = std::sscanf(line, "%x,%x,%d:%d,%d,%d,%d,%d,%n", &months, &days, &hour, &minute, &day,
                             &period, &show, &oneShot, &used);
    if (fields != 8 || used < 0) return 0;
    entry->months = uint16_t(months);
    entry->days = uint16_t(days);
    entry->hour = int16_t(hour);
    entry->minute = int16_t(minute);
    entry->day = int16_t(day);
    entry->period = int16_t(period);
    entry->show = int16_t(show);
    entry->oneShot = int16_t(oneShot);
    // Everything after the seventh comma.
    entry->command = line + used;
    return 1;
}
