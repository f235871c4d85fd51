#include "core/taskline.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "win16/bytes.h"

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
std::string FormatTaskLine(const TaskEntry &e) { return FormatTaskLine(e, e.command); }

std::string FormatTaskLine(const TaskEntry &e, std::string_view command) {
    std::string line;
    line.reserve(32 + command.size());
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
    line += command.substr(0, command.find('\0'));  // as %s: up to a NUL
    return line;
}

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

template <int Base>
int DigitValue(char c) {
    unsigned d = unsigned(uint8_t(c)) - '0';
    if (d < 10) return int(d);
    if constexpr (Base == 16) {
        unsigned letter = (unsigned(uint8_t(c)) | 0x20u) - 'a';
        if (letter < 6) return int(letter) + 10;
    }
    return -1;
}

// The line as the scanner walks it; past its end it reads as NUL.
struct Cursor {
    const char *p;    // the next byte
    const char *end;  // where the line ends
    char Peek() const { return p < end ? *p : '\0'; }
};

// One number as the C library's scanf reads %x (Base 16) or %d (Base 10):
// blanks skipped, a sign, for %x an optional 0x (whose 0 alone is a
// number), then digits; a value out of range ends at the limit as strtoul
// and strtol end there, and is then cut to the int it is stored in. False
// when no digit is there.
template <int Base>
bool ReadNumber(Cursor &c, unsigned *out) {
    while (IsSpace(c.Peek())) ++c.p;
    bool negative = false;
    if (c.Peek() == '+' || c.Peek() == '-') negative = *c.p++ == '-';
    bool digits = false;
    if (Base == 16 && c.Peek() == '0') {
        digits = true;
        ++c.p;
        if (c.Peek() == 'x' || c.Peek() == 'X') ++c.p;
    }
    unsigned long long value = 0;
    bool overflow = false;
    // So many digits cannot overflow 64 bits; only a longer number pays
    // for the check.
    constexpr long kSafeDigits = Base == 16 ? 16 : 19;
    const char *first = c.p;
    for (int d; (d = DigitValue<Base>(c.Peek())) >= 0; ++c.p) {
        digits = true;
        if (c.p - first < kSafeDigits) {
            value = value * Base + unsigned(d);
            continue;
        }
        unsigned long long next;
        if (__builtin_mul_overflow(value, unsigned(Base), &next) || __builtin_add_overflow(next, unsigned(d), &next))
            overflow = true;
        else
            value = next;
    }
    if (!digits) return false;
    if (Base == 16) {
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

// Bit i set where byte i of the 32 at p is a field separator (',' or ':'),
// in *colons where it is a ':', and in *digits where it is a decimal digit
// (left empty where there is no SSE2).
uint32_t Separators(const char *p, uint32_t *colons, uint32_t *digits) {
#ifdef __SSE2__
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    __m128i comma = _mm_set1_epi8(','), colon = _mm_set1_epi8(':');
    __m128i colonLo = _mm_cmpeq_epi8(lo, colon), colonHi = _mm_cmpeq_epi8(hi, colon);
    *colons = uint32_t(_mm_movemask_epi8(colonLo)) | uint32_t(_mm_movemask_epi8(colonHi)) << 16;
    // A digit is a byte whose distance from '0' is at most 9.
    auto digit = [](__m128i bytes) {
        __m128i d = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
    };
    *digits = digit(lo) | digit(hi) << 16;
    return uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(lo, comma), colonLo))) |
           uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(hi, comma), colonHi))) << 16;
#else
    *digits = 0;
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    // Eight bytes at a time: the top bit of each byte that equals c, then
    // those bits gathered one per byte.
    auto equal = [](uint64_t w, char c) {
        uint64_t x = w ^ (kOnes * uint8_t(c));
        return ~(((x & 0x7F * kOnes) + 0x7F * kOnes) | x | 0x7F * kOnes);
    };
    auto gather = [](uint64_t tops) { return uint32_t(((tops >> 7) * 0x0102040810204080ULL) >> 56); };
    uint32_t separators = 0;
    *colons = 0;
    for (int k = 0; k < 4; ++k) {
        uint64_t w;
        memcpy(&w, p + 8 * k, 8);
        uint64_t colon = equal(w, ':');
        separators |= gather(equal(w, ',') | colon) << (8 * k);
        *colons |= gather(colon) << (8 * k);
    }
    return separators;
#endif
}

// A field of n bytes that are all digits of the base, at most as many as
// cannot overflow: its value. False for anything else, which the quick
// read leaves to the scanner.
template <int Base>
bool PlainField(const char *p, unsigned n, unsigned *out) {
    if (Base == 10 && n - 1 < 2) {
        // One or two digits, as nearly every field holds, read without a
        // branch on which (hand-written lines mix them). After one digit
        // comes the separator, so p[1] is there to read.
        unsigned tens = unsigned(uint8_t(p[0])) - '0', ones = unsigned(uint8_t(p[1])) - '0';
        bool two = n == 2;
        *out = two ? tens * 10 + ones : tens;
        return (tens < 10) & (!two | (ones < 10));
    }
    if (n == 0 || n > (Base == 16 ? 8 : 9)) return false;
    unsigned value = 0;
    for (unsigned i = 0; i < n; ++i) {
        int d = DigitValue<Base>(p[i]);
        if (d < 0) return false;
        value = value * Base + unsigned(d);
    }
    *out = value;
    return true;
}

// A %x field of n bytes at p that holds just its digits, after a 0x or not.
bool HexField(const char *p, unsigned n, unsigned *out) {
    if (n > 2 && p[0] == '0' && (p[1] | 0x20) == 'x') {
        p += 2;
        n -= 2;
    }
    return PlainField<16>(p, n, out);
}

// The line as this program writes it: after the two masks a fixed
// "HH:MM,DD,P,S,O," whose bytes are checked all at once from the marks
// Separators gives, and read from their places. False for any other line.
bool ReadWrittenLayout(const char *p, uint32_t separators, uint32_t colons, uint32_t digits, unsigned value[8],
                       size_t *commandAt) {
    // Within the 15 bytes after the second comma: separators, the colon
    // among them, and digits everywhere else.
    constexpr uint32_t kSeparators = 0x5524, kColon = 0x0004, kDigits = 0x2ADB, kFifteen = 0x7FFF;
    uint32_t after = separators & (separators - 1);
    if (separators == 0 || after == 0) return false;
    unsigned first = unsigned(__builtin_ctz(separators)), second = unsigned(__builtin_ctz(after));
    // Both are commas, and the fixed part lies within the 32 bytes marked.
    if (second > 16 || (colons & ((2u << second) - 1)) != 0) return false;
    unsigned q = second + 1;
    if (((separators >> q) & kFifteen) != kSeparators || ((colons >> q) & kFifteen) != kColon ||
        ((digits >> q) & kFifteen) != kDigits)
        return false;
    if (!HexField(p, first, &value[0]) || !HexField(p + first + 1, second - first - 1, &value[1])) return false;
    auto digit = [p, q](unsigned k) { return unsigned(uint8_t(p[q + k])) - '0'; };
    value[2] = digit(0) * 10 + digit(1);
    value[3] = digit(3) * 10 + digit(4);
    value[4] = digit(6) * 10 + digit(7);
    value[5] = digit(9);
    value[6] = digit(11);
    value[7] = digit(13);
    *commandAt = q + 15;
    return true;
}

// The eight numbers of a line whose fields hold nothing but their digits
// (as every line this program writes): the separators are found together
// and each field read from its own place, not one after the other as the
// scanner must. False when the line has anything else there; the scanner
// reads it then.
bool ReadPlainFields(std::string_view line, unsigned value[8], size_t *commandAt) {
    constexpr size_t kSpan = 32;  // where the numbers of any written line lie
    char copy[kSpan] = {};        // a short line, NULs after it: no separator, no digit
    const char *p = line.data();
    if (line.size() < kSpan) {
        memcpy(copy, p, line.size());
        p = copy;
    }
    uint32_t colons, digits;
    uint32_t separators = Separators(p, &colons, &digits);
    if (ReadWrittenLayout(p, separators, colons, digits, value, commandAt)) return true;
    unsigned at[8];  // where each separator stands
    bool eight = false;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        // Fewer than eight leave separators empty before the last; the top
        // bit keeps ctz defined meanwhile, and the answer is no.
        eight = separators != 0;
        at[i] = unsigned(__builtin_ctz(separators | 0x80000000u));
        separators &= separators - 1;
    }
    if (!eight) return false;
    // The one colon among them stands third.
    if ((colons & uint32_t((uint64_t(2) << at[7]) - 1)) != uint32_t(1) << at[2]) return false;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        unsigned from = i == 0 ? 0 : at[i - 1] + 1, n = at[i] - from;
        if (!(i >= 2 ? PlainField<10>(p + from, n, &value[i]) : HexField(p + from, n, &value[i]))) return false;
    }
    *commandAt = at[7] + 1;
    return true;
}

}  // namespace

// Reads the line exactly as the format "%x,%x,%d:%d,%d,%d,%d,%d,%n" would,
// without the cost of the general scanner (a load reads every task).
int ParseTaskLine(std::string_view line, TaskEntry *entry, std::string_view *command) {
    static const char kSeparators[] = ",,:,,,,,";
    unsigned value[8];
    size_t commandAt;
    if (!ReadPlainFields(line, value, &commandAt)) {
        // A NUL among the numbers stops them as any other byte that fits no
        // field would; only the command needs cutting at one.
        Cursor c{line.data(), line.data() + line.size()};
        for (int i = 0; i < 8; ++i) {
            if (!(i < 2 ? ReadNumber<16>(c, &value[i]) : ReadNumber<10>(c, &value[i]))) return 0;
            if (c.Peek() != kSeparators[i]) return 0;
            ++c.p;
        }
        commandAt = size_t(c.p - line.data());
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
    std::string_view rest = line.substr(commandAt);
    *command = rest.substr(0, win16::FindByte(rest, '\0'));
    return 1;
}

int ParseTaskLine(std::string_view line, TaskEntry *entry) {
    std::string_view command;
    if (!ParseTaskLine(line, entry, &command)) return 0;
    entry->command.assign(command);
    return 1;
}

int ParseTaskLine(const char *line, TaskEntry *entry) { return ParseTaskLine(std::string_view(line), entry); }
