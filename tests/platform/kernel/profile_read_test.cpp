// Reading profile files: lookups, lists and their truncation, numbers.
#include <cstring>

#include "kernel_test_support.h"

using namespace kerneltest;

namespace {

// The sample places a key before any section, a comment, padded and quoted values, Tea and tea as
// one name, a commented key, an empty value, a line without '=', and a later [tasks] whose keys
// must stay hidden. [Options] holds the number cases. The trailing blanks after backup.sh are
// expected to be trimmed.
const char kSample[] =
    "orphan=before any section\n"
    "; a comment\n"
    "[Tasks]\n"
    "Backup = 0xfff,0x3e,07:30,00,0,7,0,backup.sh   \n"
    "  Quoted=\"  padded  \"\n"
    "Single='it''s'\n"
    "Tea=first\n"
    "tea=second\n"
    "; Hidden=commented out\n"
    "Empty=\n"
    "NoEquals line\n"
    "\n"
    "[Options]\n"
    "Logging=1\n"
    "Count=-42\n"
    "Hex=0x10\n"
    "Words=abc\n"
    "Lead = 12abc\n"
    "Blank=\n"
    "[tasks]\n"
    "Late=1\n";

// Puts a carriage return before every newline, so "a\nb\n" becomes "a\r\nb\r\n".
std::string WithCrLf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class ProfileRead : public KernelTest {
protected:
    // The relative name SAMPLE.INI is looked up in the per-test Windows directory that KernelTest
    // sets as WINDIR.
    void SetUp() override { WriteText(WinDir("SAMPLE.INI"), kSample); }
    // Every lookup through Get also checks that the returned count equals the length of the text
    // copied.
    std::string Get(const char *section, const char *key, const char *def = "DEF") {
        char buf[256];
        int n = GetPrivateProfileString(section, key, def, buf, sizeof buf, "SAMPLE.INI");
        EXPECT_EQ(size_t(n), strlen(buf));
        return buf;
    }
    // The list in buf as names; stops at the empty name that ends it.
    static std::vector<std::string> Names(const char *buf) {
        std::vector<std::string> out;
        // Each name ends at its NUL and the next one starts just after it; an empty name ends the
        // list, so "Tea\0Empty\0\0" gives two names.
        for (const char *p = buf; *p; p += strlen(p) + 1) out.emplace_back(p);
        return out;
    }
};

struct LookupCase {
    const char *name;
    const char *section;
    const char *key;
    const char *expected;
};

class ProfileLookup : public ProfileRead, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(ProfileLookup, FindsValue) {
    const LookupCase &c = GetParam();
    EXPECT_EQ(Get(c.section, c.key), c.expected);
}

// The requested names are trimmed of blanks. Of the single quotes only the outer pair is removed,
// so the doubled quote inside stays. Late sits in the second [tasks] block and is not found
// because only the first block of a name counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileLookup,
    ::testing::Values(LookupCase{"ExactNames", "Tasks", "Tea", "first"},
                      LookupCase{"SectionIgnoresCase", "TASKS", "Backup", "0xfff,0x3e,07:30,00,0,7,0,backup.sh"},
                      LookupCase{"KeyIgnoresCase", "Tasks", "BACKUP", "0xfff,0x3e,07:30,00,0,7,0,backup.sh"},
                      LookupCase{"BlanksAroundRequestedNames", "  Tasks ", " Tea ", "first"},
                      LookupCase{"DoubleQuotesRemovedBlanksInsideKept", "Tasks", "Quoted", "  padded  "},
                      LookupCase{"OnePairOfSingleQuotesRemoved", "Tasks", "Single", "it''s"},
                      LookupCase{"FirstOfDuplicateKeysWins", "Tasks", "TEA", "first"},
                      LookupCase{"CommentedKeyIsNoKey", "Tasks", "Hidden", "DEF"},
                      LookupCase{"EmptyValueIsNotTheDefault", "Tasks", "Empty", ""},
                      LookupCase{"LineWithoutEqualsIsNoKey", "Tasks", "NoEquals line", "DEF"},
                      LookupCase{"KeyBeforeAnySectionIsInNone", "", "orphan", "DEF"},
                      LookupCase{"FirstOfDuplicateSectionsWins", "Tasks", "Late", "DEF"},
                      LookupCase{"MissingKey", "Options", "Nothing", "DEF"},
                      LookupCase{"MissingSection", "Nowhere", "Tea", "DEF"}),
    [](const auto &info) { return info.param.name; });

TEST_F(ProfileRead, NullDefaultReadsAsEmpty) {
    char buf[16] = "junk";
    // A null default gives the empty string with count 0 and overwrites the "junk" already in the
    // buffer.
    EXPECT_EQ(GetPrivateProfileString("Tasks", "Missing", nullptr, buf, sizeof buf, "SAMPLE.INI"), 0);
    EXPECT_STREQ(buf, "");
}

// A missing file gives the default, "dflt" with length 4 and 17 for numbers, and reading it does
// not create the file.
TEST_F(ProfileRead, MissingFileGivesTheDefault) {
    char buf[16];
    EXPECT_EQ(GetPrivateProfileString("Tasks", "Tea", "dflt", buf, sizeof buf, "NOFILE.INI"), 4);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(GetPrivateProfileInt("Tasks", "Tea", 17, "NOFILE.INI"), 17u);
    EXPECT_FALSE(Exists(WinDir("NOFILE.INI")));
}

TEST_F(ProfileRead, ListsKeysInFileOrderOncePerName) {
    char buf[256];
    // The section is asked for in lower case. Tea and tea are listed once, while Hidden and
    // "NoEquals line" are left out.
    int n = GetPrivateProfileString("tasks", nullptr, "", buf, sizeof buf, "SAMPLE.INI");
    EXPECT_EQ(Names(buf), (std::vector<std::string>{"Backup", "Quoted", "Single", "Tea", "Empty"}));
    // The count adds each name and its NUL, 7+7+7+4+6 = 31, and leaves out the final NUL, which
    // sits at buf[n].
    EXPECT_EQ(n, 7 + 7 + 7 + 4 + 6);
    EXPECT_EQ(buf[n], '\0');
}

TEST_F(ProfileRead, ListsSectionsInFileOrderOncePerName) {
    char buf[256];
    // The later [tasks] is not listed again; the count is "Tasks" plus NUL (6) and "Options" plus
    // NUL (8).
    int n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "SAMPLE.INI");
    EXPECT_EQ(Names(buf), (std::vector<std::string>{"Tasks", "Options"}));
    EXPECT_EQ(n, 6 + 8);
}

TEST_F(ProfileRead, ListOfMissingSectionIsTheDefaultAlone) {
    char buf[64];
    // An empty default for a missing section gives count 0 and an empty list.
    EXPECT_EQ(GetPrivateProfileString("Nowhere", nullptr, "", buf, sizeof buf, "SAMPLE.INI"), 0);
    EXPECT_EQ(buf[0], '\0');
    GetPrivateProfileString("Nowhere", nullptr, "dflt", buf, sizeof buf, "SAMPLE.INI");
    // A non-empty default becomes a list of that one name.
    EXPECT_EQ(Names(buf), std::vector<std::string>{"dflt"});
}

TEST_F(ProfileRead, CrLfFileReadsLikeLfFile) {
    WriteText(WinDir("CRLF.INI"), WithCrLf(kSample));
    char lf[256], crlf[256];
    for (const char *section : {"Tasks", "Options"}) {
        int n = GetPrivateProfileString(section, nullptr, "", lf, sizeof lf, "SAMPLE.INI");
        ASSERT_EQ(GetPrivateProfileString(section, nullptr, "", crlf, sizeof crlf, "CRLF.INI"), n);
        // Both lists are compared byte for byte through the final NUL at n, and then every value
        // in them is compared.
        ASSERT_EQ(memcmp(lf, crlf, size_t(n) + 1), 0);
        for (const std::string &key : Names(lf)) {
            GetPrivateProfileString(section, key.c_str(), "", lf, sizeof lf, "SAMPLE.INI");
            GetPrivateProfileString(section, key.c_str(), "", crlf, sizeof crlf, "CRLF.INI");
            EXPECT_STREQ(lf, crlf) << key;
        }
    }
}

// The key list of [Tasks] needs 32 bytes: five names with their NULs and the
// final NUL.
struct ListTruncation {
    const char *name;
    int size;
    // When the list does not fit, the count is the size minus two whatever was copied: size 31
    // gives 29 though the four whole names take 25 bytes. When it does fit, as at 32, the count is
    // the full 31.
    int expectedReturn;
    std::vector<std::string> expectedNames;
};

class ProfileListTruncation : public ProfileRead, public ::testing::WithParamInterface<ListTruncation> {};

TEST_P(ProfileListTruncation, KeepsWholeNamesAndEndsWithTwoNuls) {
    const ListTruncation &c = GetParam();
    char buf[64];
    // Filling the buffer with 'X' makes any byte written at or beyond the given size show up
    // below.
    memset(buf, 'X', sizeof buf);
    int n = GetPrivateProfileString("Tasks", nullptr, "", buf, c.size, "SAMPLE.INI");
    EXPECT_EQ(n, c.expectedReturn);
    EXPECT_EQ(Names(buf), c.expectedNames);
    // From two bytes up, the last two bytes given are NUL. A one-byte buffer must still hold a NUL
    // in buf[0], or Names would read the 'X' bytes.
    if (c.size >= 2) {
        EXPECT_EQ(buf[c.size - 2], '\0');
        EXPECT_EQ(buf[c.size - 1], '\0');
    }
    for (size_t i = size_t(c.size); i < sizeof buf; ++i) ASSERT_EQ(buf[i], 'X') << "written past the buffer at " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ProfileListTruncation,
    ::testing::Values(
        ListTruncation{"ExactFit", 32, 31, {"Backup", "Quoted", "Single", "Tea", "Empty"}},
        ListTruncation{"OneShortDropsLastName", 31, 29, {"Backup", "Quoted", "Single", "Tea"}},
        ListTruncation{"RoomForOneName", 10, 8, {"Backup"}},
        ListTruncation{"RoomForNoName", 3, 1, {}},
        ListTruncation{"TwoBytes", 2, 0, {}},
        ListTruncation{"OneByte", 1, 0, {}}),
    [](const auto &info) { return info.param.name; });

struct ValueTruncation {
    const char *name;
    int size;
    int expectedReturn;
    const char *expected;
};

class ProfileValueTruncation : public ProfileRead, public ::testing::WithParamInterface<ValueTruncation> {};

// Tea's value is "first", five bytes. Size 6 fits it exactly, 3 gives "fi" with count 2, 1 leaves
// only the NUL, and 0 writes nothing.
TEST_P(ProfileValueTruncation, CopiesAtMostSizeMinusOne) {
    const ValueTruncation &c = GetParam();
    char buf[16];
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(GetPrivateProfileString("Tasks", "Tea", "", buf, c.size, "SAMPLE.INI"), c.expectedReturn);
    // With size 0 the buffer keeps its 'X' bytes and holds no NUL, so it is not read as a string.
    if (c.size > 0) {
        EXPECT_STREQ(buf, c.expected);
    }
    for (size_t i = size_t(c.size); i < sizeof buf; ++i) ASSERT_EQ(buf[i], 'X') << "written past the buffer at " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProfileValueTruncation,
                         ::testing::Values(ValueTruncation{"Roomy", 16, 5, "first"},
                                           ValueTruncation{"ExactFit", 6, 5, "first"},
                                           ValueTruncation{"Cut", 3, 2, "fi"},
                                           ValueTruncation{"OnlyTheNul", 1, 0, ""},
                                           ValueTruncation{"NoRoom", 0, 0, ""}),
                         [](const auto &info) { return info.param.name; });

struct IntCase {
    const char *name;
    const char *key;
    UINT expected;
};

class ProfileInt : public ProfileRead, public ::testing::WithParamInterface<IntCase> {};

// The section is asked for in lower case. "-42" reads as UINT(-42), "0x10" stops at the x after
// the 0 and gives 0, "12abc" gives 12, and an empty value gives the default 7, unlike a string
// read, which gives "".
TEST_P(ProfileInt, ParsesLeadingDecimalDigits) {
    EXPECT_EQ(GetPrivateProfileInt("options", GetParam().key, 7, "SAMPLE.INI"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileInt,
                         ::testing::Values(IntCase{"Plain", "Logging", 1u}, IntCase{"Negative", "Count", UINT(-42)},
                                           IntCase{"HexIsNotRead", "Hex", 0u}, IntCase{"NotANumber", "Words", 0u},
                                           IntCase{"DigitsThenText", "Lead", 12u},
                                           IntCase{"EmptyValueGivesDefault", "Blank", 7u},
                                           IntCase{"MissingKeyGivesDefault", "Missing", 7u}),
                         [](const auto &info) { return info.param.name; });

// One walk over a section gives exactly what its key list and a read of
// each key give: names once, first value of a name, first block of a
// section, quotes and blanks handled alike.
TEST_F(ProfileRead, SectionWalkMatchesListAndReads) {
    // The sections exercise case, surrounding blanks and absence; "Missing" must give an empty
    // walk and an empty list.
    for (const char *section : {"Tasks", "OPTIONS", " tasks ", "Missing"}) {
        SCOPED_TRACE(section);
        win16::ProfileSection walk(section, "SAMPLE.INI");
        char list[1024];
        GetPrivateProfileString(section, nullptr, "", list, sizeof list, "SAMPLE.INI");
        std::vector<std::string> names = Names(list);
        ASSERT_EQ(walk.Entries().size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(walk.Entries()[i].first, names[i]);
            EXPECT_EQ(walk.Entries()[i].second, Get(section, names[i].c_str()));
        }
    }
    // The views stay good after the file is replaced and read again.
    win16::ProfileSection before("Tasks", "SAMPLE.INI");
    WriteText(WinDir("SAMPLE.INI"), "[Tasks]\nOther=1\n");
    EXPECT_EQ(Get("Tasks", "Other"), "1");
    ASSERT_FALSE(before.Entries().empty());
    EXPECT_EQ(before.Entries()[0].first, "Backup");
    EXPECT_EQ(before.Entries()[0].second, "0xfff,0x3e,07:30,00,0,7,0,backup.sh");
}

// After another program edits a file, the next read answers as a first
// read of the new text would, whether the edit kept every name in its place
// (only values changed) or moved, renamed or doubled one.
struct EditCase {
    const char *name;
    const char *before;
    const char *after;  // of another length, so the edit shows at once
};

// FIRST.INI is never read before the comparison, so its answers are those of a first read.
// EDITED.INI is read once with the before text, so the second read of it follows an edit.
TEST_F(ProfileRead, AReadAfterAnEditAnswersAsAFirstRead) {
    const EditCase cases[] = {
        {"values changed", "[A]\nx=1\ny=2\n[B]\nx=3\n", "[A]\nx=10\ny=20\n[B]\nx=30\n"},
        {"a key renamed in its place", "[A]\nx=1\ny=2\n", "[A]\nx=1\nz=22\n"},
        {"a key becomes a second of its name", "[A]\nx=1\ny=2\n", "[A]\nx=1\nX=22\n"},
        {"a second of a name becomes a key of its own", "[A]\nx=1\nX=2\n", "[A]\nx=1\ny=22\n"},
        {"a section renamed", "[A]\nx=1\n[B]\ny=2\n", "[A]\nx=1\n[C]\ny=22\n"},
        {"a section becomes a second of its name", "[A]\nx=1\n[B]\ny=2\n", "[A]\nx=1\n[a]\ny=22\n"},
        {"a comment becomes a key", "[A]\n;x=1\ny=2\n", "[A]\nx=1\ny=22\n"},
        {"a line added", "[A]\nx=1\n", "[A]\nx=1\ny=2\n"},
    };
    // Everything the file answers: its sections, and each one's keys and values.
    auto everything = [this](const char *file) {
        std::vector<std::string> out;
        char buf[1024];
        GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file);
        for (const std::string &section : Names(buf)) {
            out.push_back("[" + section + "]");
            GetPrivateProfileString(section.c_str(), nullptr, "", buf, sizeof buf, file);
            for (const std::string &key : Names(buf)) {
                char value[256];
                GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value, file);
                out.push_back(key + "=" + value);
            }
            // These keys are asked for whether listed or not; the default "-" marks absence, so
            // lost or stale keys show up as well.
            for (const char *key : {"x", "X", "y", "z"}) {
                char value[256];
                GetPrivateProfileString(section.c_str(), key, "-", value, sizeof value, file);
                out.push_back(std::string(key) + "?" + value);
            }
        }
        return out;
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(WinDir("EDITED.INI"), c.before);
        // The result is discarded; the call only makes the before text the one last read.
        everything("EDITED.INI");
        WriteText(WinDir("EDITED.INI"), c.after);
        WriteText(WinDir("FIRST.INI"), c.after);
        EXPECT_EQ(everything("EDITED.INI"), everything("FIRST.INI"));
    }
}

// A damaged file (a NUL byte inside a name): the names that can be listed
// still are, in order; the damaged one is left out, since a list of
// NUL-ended names cannot carry it.
struct DamagedCase {
    const char *name;
    std::string text;
    const char *section;  // null: list the sections
    std::vector<std::string> listed;
};

class ProfileDamagedNames : public ProfileRead, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(ProfileDamagedNames, ListsTheOtherNames) {
    const DamagedCase &c = GetParam();
    // The text is a std::string that includes its NUL bytes, and WriteText writes all of it.
    WriteText(WinDir("DAMAGED.INI"), c.text);
    char buf[256];
    int n = GetPrivateProfileString(c.section, nullptr, "", buf, sizeof buf, "DAMAGED.INI");
    EXPECT_EQ(Names(buf), c.listed);
    size_t length = 0;
    // The expected count covers only the listed names and their NULs, so a damaged name adds no
    // bytes.
    for (const std::string &name : c.listed) length += name.size() + 1;
    EXPECT_EQ(size_t(n), length);
    // When a section is given, the walk must leave out the same names as the list.
    if (c.section) {
        std::vector<std::string> walked;
        win16::ProfileSection walk(c.section, "DAMAGED.INI");
        for (const auto &[key, value] : walk.Entries()) walked.emplace_back(key);
        EXPECT_EQ(walked, c.listed);
    }
}

using namespace std::string_literals;
// The s suffix keeps each literal's text after its embedded NUL. Keys under the damaged [Tasks\0]
// must not be listed under Tasks, so only B is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileDamagedNames,
    ::testing::Values(
        DamagedCase{"KeyThatIsANul", "[Tasks]\nA=1\n\0=junk\nB=2\n"s, "Tasks", {"A", "B"}},
        DamagedCase{"NulInsideAKey", "[Tasks]\nA=1\nC\0x=junk\nB=2\n"s, "Tasks", {"A", "B"}},
        DamagedCase{"DamagedFirstSection", "[\0damaged]\nX=1\n[Options]\nK=1\n[Tasks]\nA=1\n"s, nullptr,
                    {"Options", "Tasks"}},
        DamagedCase{"KeysOfADamagedSectionStayUnlisted", "[Tasks\0]\nA=1\n[Tasks]\nB=2\n"s, "Tasks",
                    {"B"}}),
    [](const auto &info) { return info.param.name; });

// Any bytes at all: every answer stays inside the buffer it was given and
// matches what the buffer holds.
TEST_F(ProfileRead, BinaryGarbageReadsBounded) {
    std::string garbage;
    // A fixed seed gives the same bytes on every run; the seed is unsigned, so the multiply wraps
    // without error.
    unsigned seed = 12345;
    const char structure[] = "[]=;\r\n\0 \"'";
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        unsigned r = seed >> 16;
        // One byte in four, taken when r % 4 is 0, is picked from the profile's syntax characters,
        // so brackets, '=' and line ends keep making sections and keys. The others are arbitrary
        // bytes.
        garbage += (r % 4 == 0) ? structure[r / 4 % (sizeof structure)] : char(r);
    }
    WriteText(WinDir("GARBAGE.INI"), garbage);
    // A 1 MiB buffer: a count below its size minus one shows the section list fit whole, and the
    // NUL must sit at the returned count.
    std::vector<char> sections(1 << 20, 'x');
    int n = GetPrivateProfileString(nullptr, nullptr, "", sections.data(), int(sections.size()), "GARBAGE.INI");
    ASSERT_GT(n, 0);
    ASSERT_LT(n, int(sections.size()) - 1);
    EXPECT_EQ(sections[size_t(n)], '\0');
    int checked = 0;
    // At most 200 sections are checked, to bound the run time. Each key list and value must report
    // a count inside its buffer with a NUL at that count.
    for (const char *s = sections.data(); *s && checked < 200; s += strlen(s) + 1, ++checked) {
        char keys[512];
        memset(keys, 'x', sizeof keys);
        int k = GetPrivateProfileString(s, nullptr, "", keys, sizeof keys, "GARBAGE.INI");
        ASSERT_GE(k, 0);
        ASSERT_LT(k, int(sizeof keys));
        EXPECT_EQ(keys[k], '\0');
        for (const char *key = keys; *key; key += strlen(key) + 1) {
            char value[64];
            memset(value, 'x', sizeof value);
            int v = GetPrivateProfileString(s, key, "", value, sizeof value, "GARBAGE.INI");
            ASSERT_GE(v, 0);
            ASSERT_LT(v, int(sizeof value));
            EXPECT_EQ(value[v], '\0');
        }
    }
    // At least one section must come out of the garbage, or the loop above checked nothing.
    EXPECT_GT(checked, 0);
}

}  // namespace
