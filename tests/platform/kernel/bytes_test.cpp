// The byte searches for short spans answer as the standard searches do, at
// every length and start around the 16-byte blocks they read.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "win16/bytes.h"

namespace {

struct Case {
    const char *name;
    std::string text;
    size_t from;
};

// Texts where the sought bytes stand at the start, the end, on a block's
// edge, twice, before from, or nowhere.
const Case kCases[] = {
    {"empty", "", 0},
    {"only the byte", "=", 0},
    {"at the end of a short span", "abc=", 0},
    {"none in a short span", "abcdef", 0},
    {"at byte 15", std::string(15, 'a') + "=", 0},
    {"at byte 16", std::string(16, 'a') + "=", 0},
    {"at the end of 17", std::string(16, 'a') + "=", 0},
    {"at the end of 31", std::string(30, 'a') + "=", 0},
    {"at the end of 33", std::string(32, 'a') + "=", 0},
    {"none in 40", std::string(40, 'a'), 0},
    {"two, from after the first", "a=" + std::string(20, 'b') + "=c", 2},
    {"only before from", "=" + std::string(30, 'b'), 1},
    {"from at the end", "abc=", 4},
    {"from in the overlap", std::string(20, 'a') + "=", 18},
    {"high bytes", "\xff\xfe\x80=" + std::string(20, '\xff'), 0},
};

TEST(Bytes, FindByteAnswersAsFind) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::string_view s = c.text;
        EXPECT_EQ(win16::FindByte(s, '=', c.from), s.find('=', c.from));
        EXPECT_EQ(win16::FindByte(s, '\xff', c.from), s.find('\xff', c.from));
    }
}

TEST(Bytes, FindLastByteAnswersAsRfind) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::string_view s = c.text;
        EXPECT_EQ(win16::FindLastByte(s, '='), s.rfind('='));
        EXPECT_EQ(win16::FindLastByte(s, 'b'), s.rfind('b'));
    }
}

TEST(Bytes, FindAnyOfAnswersAsFindFirstOf) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::string_view s = c.text;
        EXPECT_EQ(win16::FindAnyOf(s, '=', 'x', '\t', c.from), s.find_first_of("=x\t", c.from));
        EXPECT_EQ(win16::FindAnyOf(s, 'b', 'c', '\xfe', c.from), s.find_first_of("bc\xfe", c.from));
    }
}

// Equal texts of every length up to three words, and each with one byte
// changed at each place, or one byte shorter.
TEST(Bytes, SameBytesAnswersAsEquality) {
    for (size_t n = 0; n <= 24; ++n) {
        std::string a(n, 'a'), b(n, 'a');
        for (size_t i = 0; i < n; ++i) a[i] = b[i] = char('a' + i);
        ASSERT_TRUE(win16::SameBytes(a, b)) << n;
        for (size_t at = 0; at < n; ++at) {
            std::string c = b;
            c[at] = '\xff';
            ASSERT_FALSE(win16::SameBytes(a, c)) << n << " " << at;
        }
        if (n > 0) {
            ASSERT_FALSE(win16::SameBytes(a, std::string_view(b).substr(1))) << n;
        }
    }
}

// Every place of one sought byte in every length up to three blocks, from
// every start: the block edges and the overlapping last read meet them all.
TEST(Bytes, EveryPlaceInEveryLength) {
    for (size_t n = 0; n <= 48; ++n)
        for (size_t at = 0; at <= n; ++at) {
            std::string text(n, 'a');
            if (at < n) text[at] = '"';
            std::string_view s = text;
            for (size_t from = 0; from <= n; ++from) {
                ASSERT_EQ(win16::FindByte(s, '"', from), s.find('"', from)) << n << " " << at << " " << from;
                ASSERT_EQ(win16::FindAnyOf(s, '"', ' ', '\t', from), s.find_first_of("\" \t", from))
                    << n << " " << at << " " << from;
            }
            ASSERT_EQ(win16::FindLastByte(s, '"'), s.rfind('"')) << n << " " << at;
            // And with a second one before it, which the last must not hide.
            if (at > 0) {
                text[0] = '"';
                ASSERT_EQ(win16::FindLastByte(text, '"'), std::string_view(text).rfind('"')) << n << " " << at;
            }
        }
}

}  // namespace
