#include "core/taskline.h"

#include <cstdint>
#include <cstdio>

namespace {

// printf's "%#04x": zero as "0000", any other value as 0x and its digits,
// zero-filled to four characters in all.
void AppendMask(std::string &out, unsigned v) {
    if (v == 0) {
        out += "0000";
        return;
    }
    char digits[8];
    int n = 0;
    for (; v; v >>= 4) digits[n++] = "0123456789abcdef"[v & 15];
    out += "0x";
    if (n < 2) out += '0';
    while (n) out += digits[--n];
}

// printf's "%0<width>d".
void AppendNumber(std::string &out, int v, int width) {
    char digits[12];
    int n = 0;
    unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) out += '-';
    for (int pad = width - n - (v < 0); pad > 0; --pad) out += '0';
    while (n) out += digits[--n];
}

}  // namespace

// The line as the format "%#04x,%#04x,%02d:%02d,%02d,%1d,%1d,%1d,%s" gives
// it, written out directly: every load formats every task.
std::string FormatTaskLine(const TaskEntry &e) {
    std::string line;
    line.reserve(32 + e.command.size());
    AppendMask(line, e.months);
    line += ',';
    AppendMask(line, e.days);
    line += ',';
    AppendNumber(line, e.hour, 2);
    line += ':';
    AppendNumber(line, e.minute, 2);
    line += ',';
    AppendNumber(line, e.day, 2);
    line += ',';
    AppendNumber(line, e.period, 1);
    line += ',';
    AppendNumber(line, e.show, 1);
    line += ',';
    AppendNumber(line, e.oneShot, 1);
    line += ',';
    line += e.command.c_str();  // as %s: up to a NUL
    return line;
}

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One number as the C library's scanf reads %x (base 16) or %d (base 10):
// blanks skipped, a sign, for %x an optional 0x (whose 0 alone is a
// number), then digits; a value out of range ends at the limit as strtoul
// and strtol end there, and is then cut to the int it is stored in. False
// when no digit is there.
bool ReadNumber(const char *&p, int base, unsigned *out) {
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    bool digits = false;
    if (base == 16 && *p == '0') {
        digits = true;
        ++p;
        if (*p == 'x' || *p == 'X') ++p;
    }
    unsigned long long value = 0;
    bool overflow = false;
    for (int d; (d = DigitValue(*p, base)) >= 0; ++p) {
        digits = true;
        if (value > (~0ULL - unsigned(d)) / unsigned(base)) overflow = true;
        else value = value * unsigned(base) + unsigned(d);
    }
    if (!digits) return false;
    if (base == 16) {
        // strtoul: beyond 64 bits the largest value; a minus negates.
        unsigned long long v = overflow ? ~0ULL : (negative ? 0ULL - value : value);
        *out = unsigned(v);
    } else {
        // strtol: clamped to the 64-bit range, then cut to int.
        const unsigned long long limit = negative ? (1ULL << 63) : (1ULL << 63) - 1;
        if (overflow || value > limit) value = limit;
        long long v = negative ? (long long)(0ULL - value) : (long long)value;
        *out = unsigned(v);
    }
    return true;
}

}  // namespace

// Reads the line exactly as the format "%x,%x,%d:%d,%d,%d,%d,%d,%n" would,
// without the cost of the general scanner (a load reads every task).
int ParseTaskLine(const char *line, TaskEntry *entry) {
    static const char kSeparators[] = ",,:,,,,,";
    unsigned value[8];
    const char *p = line;
    for (int i = 0; i < 8; ++i) {
        if (!ReadNumber(p, i < 2 ? 16 : 10, &value[i])) return 0;
        if (*p != kSeparators[i]) return 0;
        ++p;
    }
    entry->months = uint16_t(value[0]);
    entry->days = uint16_t(value[1]);
    entry->hour = int16_t(value[2]);
    entry->minute = int16_t(value[3]);
    entry->day = int16_t(value[4]);
    entry->period = int16_t(value[5]);
    entry->show = int16_t(value[6]);
    entry->oneShot = int16_t(value[7]);
    // Everything after the seventh comma.
    entry->command = p;
    return 1;
}
