// GSettings' text form of a string list, as `gsettings get` prints the
// shell's extension lists and `gsettings set` takes them back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/gnome/strv.h"

namespace {

using win16::desktop::gnome::FormatStrv;
using win16::desktop::gnome::ParseStrv;
using win16::desktop::gnome::StrvError;

// Each row's text is read with ParseStrv and both the error returned and the list left behind are
// checked; a second test writes lists with FormatStrv and reads them back. Every failing row
// expects an empty list, so a failed read must leave nothing behind.
struct Row {
    const char *name;
    const char *text;
    StrvError error;
    std::vector<std::string> list;  // when read
};

// Each name becomes a test name, so names must be unique and use only letters, digits and
// underscores.
const Row kRows[] = {
    {"EmptyAsGsettingsPrintsIt", "@as []\n", StrvError::None, {}},
    {"EmptyBare", "[]", StrvError::None, {}},
    {"One", "['tikora-windows@tikora.org']\n", StrvError::None, {"tikora-windows@tikora.org"}},
    {"Two", "['a@x', 'b@y']", StrvError::None, {"a@x", "b@y"}},
    {"DoubleQuotesHoldAnApostrophe", "[\"it's@x\"]", StrvError::None, {"it's@x"}},
    {"EscapedQuoteAndBackslash", "['it\\'s', 'back\\\\slash']", StrvError::None, {"it's", "back\\slash"}},
    {"UnicodeEscape", "['caf\\u00e9']", StrvError::None, {"caf\xC3\xA9"}},
    {"NoBracket", "'a', 'b'", StrvError::NotAList, {}},
    {"NotStrings", "[1, 2]", StrvError::NotAList, {}},
    {"Unterminated", "['a", StrvError::Unterminated, {}},
    {"NoClosingBracket", "['a'", StrvError::Unterminated, {}},
    {"MissingComma", "['a' 'b']", StrvError::MissingComma, {}},
    {"CommaBeforeEnd", "['a',]", StrvError::MissingItem, {}},
    {"TextAfterTheEnd", "['a'] and more", StrvError::TrailingText, {}},
    {"UnknownEscape", "['\\q']", StrvError::BadEscape, {}},
    {"ShortUnicodeEscape", "['\\u12']", StrvError::BadEscape, {}},
};

class StrvRows : public ::testing::TestWithParam<Row> {};

TEST_P(StrvRows, ReadsOrSaysWhy) {
    const Row &row = GetParam();
    // The list is filled in advance, so each row checks that a read replaces the list rather than
    // adding to it.
    std::vector<std::string> list = {"left over"};
    EXPECT_EQ(ParseStrv(row.text, &list), row.error);
    EXPECT_EQ(list, row.list);
}

INSTANTIATE_TEST_SUITE_P(Rows, StrvRows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return info.param.name; });

TEST(Strv, WrittenListsReadBackWhole) {
    const std::vector<std::vector<std::string>> lists = {
        {}, {"tikora-windows@tikora.org"}, {"it's", "back\\slash", "\"quoted\"", "a, b]"}};
    for (const auto &list : lists) {
        std::vector<std::string> back;
        // On failure, the written text is printed to show what did not read back.
        EXPECT_EQ(ParseStrv(FormatStrv(list), &back), StrvError::None) << FormatStrv(list);
        EXPECT_EQ(back, list) << FormatStrv(list);
    }
}

}  // namespace
