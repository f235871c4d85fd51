// The scheduler's help: which edition it picks, and what each help command
// asks the help engine for.
#include <unistd.h>

#include <filesystem>

#include "fixture.h"
#include "win16/help.h"
#include "win16/testing.h"

namespace {

// These tests run in an empty temporary working directory, so OpenFile's search can find help
// files only where the fixture puts them, in the test's Windows directory.
class HelpTest : public SchedulerTest {
protected:
    // A fixed handle that is passed as the help owner and checked in the recorded requests; the
    // shown code does not create a window for it.
    HWND w = reinterpret_cast<HWND>(win16::kOwnWindowBase + 0x6100);

    void SetUp() override {
        SchedulerTest::SetUp();
        // An empty current directory: the files may be found only where the
        // test puts them, in the Windows directory.
        cwd_.emplace("help-cwd");
        char buffer[4096];
        // Saved so that TearDown can return to it; "/" is used when getcwd fails.
        oldCwd_ = getcwd(buffer, sizeof buffer) ? buffer : "/";
        ASSERT_EQ(chdir(cwd_->path().c_str()), 0);
        win16::test::ClearHelpRequests();
        // A sentinel value, so a test can tell whether ChooseHelpFile wrote the name.
        HelpFileName = "unset";
    }
    void TearDown() override {
        // Help is ended while the temporary directory still exists. WIN16_VERSION is then unset so
        // that later tests see 3.1.
        EndHelp(w);
        ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
        cwd_.reset();
        unsetenv("WIN16_VERSION");
        SchedulerTest::TearDown();
    }
    // Leaves in the Windows directory only the editions asked for.
    void Keep(bool with31, bool with30) {
        // The base SetUp copies both editions every time, so the unwanted ones are removed here
        // after each SetUp.
        if (!with31) std::filesystem::remove(Path("TIKORA31.HLP"));
        if (!with30) std::filesystem::remove(Path("TIKORA30.HLP"));
        for (const char *name : {"TIKORA31.HLP", "TIKORA30.HLP"}) {
            OFSTRUCT of{};
            // OpenFile's search is checked here: a kept edition must be found, and only at
            // Path(name), so no copy elsewhere can affect the test.
            bool found = OpenFile(name, &of, OF_EXIST) != HFILE_ERROR;
            bool kept = std::string(name) == "TIKORA31.HLP" ? with31 : with30;
            ASSERT_EQ(found, kept) << name << " must lie only in the test's Windows directory";
            if (found) ASSERT_EQ(std::string(of.szPathName), Path(name));
        }
    }

    std::optional<testsupport::TempDir> cwd_;
    std::string oldCwd_;
};

// Under 3.1 the 3.0 edition serves when 3.1's is missing. Under 3.0 only the 3.0 edition serves.
// When nothing fits, the name is empty and one exclamation box is shown.
TEST_F(HelpTest, TheEditionFollowsTheWindowsVersionAndWhatIsInstalled) {
    struct Row {
        const char *name;      // the case
        bool win31;            // Windows 3.1 (else 3.0)
        bool with31, with30;   // installed editions
        const char *chosen;    // the help file name
        bool told;             // the user hears there is no help
    };
    const Row rows[] = {
        {"3.1 with both", true, true, true, "TIKORA31.HLP", false},
        {"3.0 with both", false, true, true, "TIKORA30.HLP", false},
        {"3.0 with only 3.1", false, true, false, "", true},
        {"3.1 with only 3.0", true, false, true, "TIKORA30.HLP", false},
        {"none", true, false, false, "", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Only the base fixture is reset, so the empty working directory from HelpTest::SetUp
        // stays in place for every row.
        SchedulerTest::TearDown();
        SchedulerTest::SetUp();
        boxes.clear();
        Keep(row.with31, row.with30);
        if (!row.win31) setenv("WIN16_VERSION", "3.0", 1);
        else unsetenv("WIN16_VERSION");
        // The high byte of GetVersion's low word is the minor version: 0 under 3.0 and nonzero
        // under 3.1.
        IsWin31 = HIBYTE(LOWORD(GetVersion()));
        ASSERT_EQ(IsWin31 != 0, row.win31);
        HelpFileName = "unset";

        ChooseHelpFile(w);
        EXPECT_EQ(HelpFileName, row.chosen);
        if (row.told) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "No usable help available for you. Sorry.");
            EXPECT_EQ(boxes[0].caption, "Tikora");
            EXPECT_EQ(boxes[0].style, UINT(MB_ICONEXCLAMATION));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_TRUE(win16::test::HelpRequests().empty()) << "choosing shows nothing";
    }
}

// The search result wins and comes back as the bare name. Otherwise share/tikora/<name> beside the
// program's bin directory is used, but only if it is a regular file. In every other case the
// result is empty.
TEST_F(HelpTest, AnInstalledProgramFindsItsHelpInItsDataDirectory) {
    struct Row {
        const char *name;     // the case
        bool inSearch;        // the edition lies where OpenFile's search looks
        const char *shared;   // what share/tikora/TIKORA31.HLP is: "file", "dir" or ""
        bool knownProgram;    // the program's directory is known
        const char *found;    // "name", "shared" or ""
    };
    const Row rows[] = {
        {"installed", false, "file", true, "shared"},
        {"the search finds it first", true, "file", true, "name"},
        {"build tree", true, "", true, "name"},
        {"nowhere", false, "", true, ""},
        {"a directory of that name", false, "dir", true, ""},
        {"program directory unknown", false, "file", false, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SchedulerTest::TearDown();
        SchedulerTest::SetUp();
        Keep(true, false);
        // A new prefix for each row, removed when the row ends.
        testsupport::TempDir prefix("help-prefix");
        std::filesystem::create_directories(prefix / "bin");
        std::filesystem::create_directories(prefix / "share/tikora");
        std::string shared = prefix / "share/tikora/TIKORA31.HLP";
        if (std::string(row.shared) == "file") std::filesystem::copy_file(Path("TIKORA31.HLP"), shared);
        if (std::string(row.shared) == "dir") std::filesystem::create_directory(shared);
        // With the file gone from the Windows directory the search misses, so only the shared
        // location is left to find.
        if (!row.inSearch) std::filesystem::remove(Path("TIKORA31.HLP"));

        // An empty string stands for an unknown program directory.
        std::string found = LocateHelpFile("TIKORA31.HLP", row.knownProgram ? prefix / "bin" : "");
        std::string expected = std::string(row.found) == "name"     ? "TIKORA31.HLP"
                               : std::string(row.found) == "shared" ? shared
                                                                    : "";
        EXPECT_EQ(found, expected);
        if (!expected.empty()) {
            // The help engine opens what was found.
            ShowHelp(w, IDM_HELP_META, found);
            auto view = win16::test::CurrentHelp();
            EXPECT_TRUE(view.visible);
            EXPECT_EQ(view.anchor, "Meta tasks");
            EndHelp(w);
        }
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpTest, EachHelpCommandAsksForItsTopic) {
    struct Row {
        UINT id;            // the menu command
        UINT command;       // what the engine is asked
        const char *key;    // the keyword, letter for letter
        const char *top;    // the line shown at the top
    };
    const Row rows[] = {
        {IDM_HELP, HELP_INDEX, "", "Tikora Help"},
        {IDM_HELP_ADDING, HELP_KEY, "Adding tasks", "Adding tasks"},
        {IDM_HELP_META, HELP_KEY, "Meta tasks", "Meta tasks"},
        {IDM_HELP_OPTIONS, HELP_KEY, "Options", "Options"},
        {IDM_HELP_LOGGING, HELP_KEY, "Logging", "Logging"},
    };
    for (const char *file : {"TIKORA31.HLP", "TIKORA30.HLP"}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(file) + " " + std::to_string(row.id));
            win16::test::ClearHelpRequests();
            // ShowHelp gets a bare name; the engine resolves it through the Windows directory,
            // which is why view.path is compared with Path(file).
            ShowHelp(w, row.id, file);
            auto calls = win16::test::HelpRequests();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].owner, w);
            EXPECT_EQ(calls[0].file, file);
            EXPECT_EQ(calls[0].command, row.command);
            EXPECT_EQ(calls[0].key, row.key);
            auto view = win16::test::CurrentHelp();
            EXPECT_TRUE(view.visible);
            EXPECT_EQ(view.path, Path(file));
            EXPECT_EQ(view.anchor, row.key) << "the file defines the keyword";
            EXPECT_EQ(view.missingKey, "");
            // The last topics lie too near the end to reach the top.
            if (row.id != IDM_HELP_LOGGING) EXPECT_EQ(view.topLine, row.top);
        }
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpTest, HelpOnHelpWorksWithoutAHelpFile) {
    Keep(false, false);
    ShowHelp(w, IDM_HELPONHELP, "");
    auto calls = win16::test::HelpRequests();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, UINT(HELP_HELPONHELP));
    EXPECT_EQ(calls[0].file, "");
    EXPECT_TRUE(win16::test::CurrentHelp().visible);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpTest, OtherCommandsAskNothing) {
    // Command ids that are not help commands must cause no request and no visible help.
    for (UINT id : {99u, 100u, 101u, 103u, 110u, 115u, 121u}) ShowHelp(w, id, "TIKORA31.HLP");
    EXPECT_TRUE(win16::test::HelpRequests().empty());
    EXPECT_FALSE(win16::test::CurrentHelp().visible);
}

TEST_F(HelpTest, EndingHelpClosesEitherEdition) {
    // The 3.0 edition is opened, but the quit request below names TIKORA31.HLP; the view still
    // closes.
    ShowHelp(w, IDM_HELP_META, "TIKORA30.HLP");
    ASSERT_TRUE(win16::test::CurrentHelp().visible);
    win16::test::ClearHelpRequests();
    EndHelp(w);
    auto calls = win16::test::HelpRequests();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, "TIKORA31.HLP");
    EXPECT_EQ(calls[0].command, UINT(HELP_QUIT));
    EXPECT_FALSE(win16::test::CurrentHelp().visible);
}

}  // namespace
