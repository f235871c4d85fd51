// The file chooser as programs call it: the filter list, the answer copied
// back, cancel and a path too long for the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "win16/testing.h"
#include "win16/windows.h"

namespace {

// Each description and its pattern end in a NUL, and the literal's own NUL adds the empty string
// that ends the list.
const char kFilters[] = "Executables (*.EXE;*.COM)\0*.exe;*.com\0Batchfiles (*.BAT)\0*.bat\0";

struct Chooser : ::testing::Test {
    char file[256] = "";
    OPENFILENAME ofn{};
    // Every test starts from this request; nMaxFile counts the whole 256-byte buffer, its NUL
    // included.
    void SetUp() override {
        ofn.lStructSize = 72;
        ofn.lpstrFilter = kFilters;
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = "/tmp/start";
        ofn.lpstrTitle = "Select program";
        ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
        ofn.lpstrDefExt = "EXE";
    }
    // Setting an empty hook stops one test's answer from reaching the next.
    void TearDown() override { win16::test::SetOpenFileNameHook({}); }
};

TEST_F(Chooser, TheChosenPathComesBackWithItsNameAndExtensionOffsets) {
    OPENFILENAME seen{};
    win16::test::SetOpenFileNameHook([&](const OPENFILENAME &o) {
        seen = o;
        return std::string("/opt/tools/backup.exe");
    });
    char title[64] = "";
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ(file, "/opt/tools/backup.exe");
    EXPECT_STREQ(title, "backup.exe");
    // "/opt/tools/" is 11 characters, so the name starts at 11; "backup." adds 7 more, so the
    // extension starts at 18.
    EXPECT_EQ(ofn.nFileOffset, 11);
    EXPECT_EQ(ofn.nFileExtension, 18);
    EXPECT_STREQ(seen.lpstrTitle, "Select program");
    EXPECT_STREQ(seen.lpstrInitialDir, "/tmp/start");
    // ofn is value-initialised and hwndOwner is never set, so the hook should see a null owner.
    EXPECT_EQ(seen.hwndOwner, nullptr);
}

TEST_F(Chooser, CancelLeavesTheBufferAlone) {
    std::strcpy(file, "before");
    // An empty answer from the hook is how these tests make the user cancel.
    win16::test::SetOpenFileNameHook([](const OPENFILENAME &) { return std::string(); });
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_STREQ(file, "before");
}

TEST_F(Chooser, APathLongerThanTheBufferIsRefusedWhole) {
    char small[8] = "keep";
    ofn.lpstrFile = small;
    ofn.nMaxFile = sizeof small;
    // "/a/bcdefgh" needs 10 characters plus a NUL, 11 bytes in all, which is more than the 8
    // available, so the call fails and the buffer keeps "keep".
    win16::test::SetOpenFileNameHook([](const OPENFILENAME &) { return std::string("/a/bcdefgh"); });
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_STREQ(small, "keep");
    // Exactly filling it, the NUL included, is fine.
    win16::test::SetOpenFileNameHook([](const OPENFILENAME &) { return std::string("/a/bcde"); });
    EXPECT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ(small, "/a/bcde");
}

struct FilterCase {
    const char *name;
    const char *list;  // double-NUL list (a string literal adds the last NUL)
    size_t size;
    std::vector<std::pair<std::string, std::string>> pairs;
};

class FilterList : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterList, PairsAreReadUpToTheEmptyString) {
    const FilterCase &c = GetParam();
    // The list is copied into a vector of exactly size bytes, so any read past the final NUL would
    // leave that vector.
    std::vector<char> bytes(c.list, c.list + c.size);
    auto got = win16::ParseFilterList(c.list ? bytes.data() : nullptr);
    ASSERT_EQ(got.size(), c.pairs.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].description, c.pairs[i].first);
        EXPECT_EQ(got[i].patterns, c.pairs[i].second);
    }
}

// sizeof on a literal counts the NUL it adds, so LIST("") passes a size of 1, a single NUL.
#define LIST(s) s, sizeof s
// In "DescriptionWithoutPattern", "Lonely" has no pattern after it, so only the "All" pair should
// come back.
INSTANTIATE_TEST_SUITE_P(
    Lists, FilterList,
    ::testing::Values(
        FilterCase{"ThreePairs",
                   LIST("Executables (*.EXE;*.COM)\0*.exe;*.com\0Program Info Files (*.PIF)\0*.pif\0"
                        "Batchfiles (*.BAT)\0*.bat\0"),
                   {{"Executables (*.EXE;*.COM)", "*.exe;*.com"},
                    {"Program Info Files (*.PIF)", "*.pif"},
                    {"Batchfiles (*.BAT)", "*.bat"}}},
        FilterCase{"Empty", LIST(""), {}},
        FilterCase{"DescriptionWithoutPattern", LIST("All\0*.*\0Lonely\0"), {{"All", "*.*"}}},
        FilterCase{"NoList", nullptr, 0, {}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
