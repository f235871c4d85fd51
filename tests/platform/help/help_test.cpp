// The help engine as a program sees it: where files are found, what each
// command shows, and how it tells about a file it cannot use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <optional>

#include "tempdir.h"
#include "win16/help.h"
#include "win16/kernel.h"
#include "win16/testing.h"
#include "win16/user.h"

namespace {

// Runs once before any test, so the application starts a single time for the whole program; the
// static argv outlives the call.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static char name[] = "help_test";
        static char *argv[] = {name, nullptr};
        win16::InitApplication(1, argv);
    }
};
// gtest takes ownership of the environment; the variable only makes the registration happen during
// static initialisation.
const auto *environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// One message box as the hook set in HelpTest::SetUp caught it.
struct Box {
    std::string text;     // the message
    std::string caption;  // its caption
    HWND owner;           // who owns it
};

// A help file whose topics lie far enough apart that each can be scrolled
// to the top of the view; marker tells copies of the same name apart.
std::string HelpText(const std::string &marker) {
    // Sixty filler paragraphs after each heading give the view room to scroll any heading to its
    // top.
    std::string filler;
    for (int i = 0; i < 60; ++i) filler += "<p>Filler line " + std::to_string(i) + ".</p>\n";
    // The contents link and the two named anchors are what the key, link and top-line checks look
    // for.
    return "<html><body>\n<h1>Contents of " + marker + "</h1>\n"
           "<p><a href=\"#Second topic\">Second topic</a></p>\n" + filler +
           "<h2><a name=\"Adding tasks\"></a>Adding tasks heading</h2>\n" + filler +
           "<h2><a name=\"Second topic\"></a>Second topic heading</h2>\n" + filler +
           "</body></html>\n";
}

void Write(const std::string &path, const std::string &text) {
    // Binary mode writes the text byte for byte; an existing file is overwritten.
    std::ofstream(path, std::ios::binary) << text;
}

// Handle values offset from win16::kOwnWindowBase, distinct for each n; no window is created for
// them here, they only tell owners apart.
HWND FakeWindow(int n) { return reinterpret_cast<HWND>(win16::kOwnWindowBase + 0x7000 + n); }

// Visible top-level windows that are help viewers.
int VisibleViewers() {
    // Counts by title: a file's viewer has a title ending in " - Help", and Help on Help has its
    // own title.
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowTitle().endsWith(" - Help") || w->windowTitle() == "Help on Help"))
            ++n;
    return n;
}

class HelpTest : public ::testing::Test {
protected:
    // Each test runs in a fresh temporary Windows directory and a fresh current directory, so one
    // test's files are never found by another; the old working directory is saved first so
    // TearDown can return to it.
    void SetUp() override {
        windir_.emplace("help-windows");
        cwd_.emplace("help-cwd");
        char buffer[4096];
        // When getcwd fails, the root is what TearDown returns to.
        oldCwd_ = getcwd(buffer, sizeof buffer) ? buffer : "/";
        ASSERT_EQ(chdir(cwd_->path().c_str()), 0);
        // The hook records every box and answers IDOK at once, so no modal box waits for a user.
        win16::SetMessageBoxHook([this](HWND owner, const std::string &text,
                                        const std::string &caption, UINT) {
            boxes.push_back({text, caption, owner});
            return IDOK;
        });
        // Clears the request log, so HelpRequests sees only this test's calls.
        win16::test::ClearHelpRequests();
    }
    void TearDown() override {
        // HELP_QUIT from each of the three fake owners closes any viewer still open; handling
        // deferred deletes now removes the closed viewers so the next test's VisibleViewers does
        // not count them.
        for (int i = 0; i < 3; ++i) WinHelp(FakeWindow(i), "", HELP_QUIT, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        win16::SetMessageBoxHook(nullptr);
        // The old directory is restored before the temporary one is removed.
        ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
        cwd_.reset();
        windir_.reset();
    }
    // A help file in the Windows directory.
    std::string InWindows(const std::string &name, const std::string &marker = "windows") {
        Write(*windir_ / name, HelpText(marker));
        return name;
    }
    BOOL Key(HWND w, const char *file, const char *key) {
        // HELP_KEY carries the key string's address as the command's data.
        return WinHelp(w, file, HELP_KEY, reinterpret_cast<UINT_PTR>(key));
    }

    std::vector<Box> boxes;
    HWND w = FakeWindow(0);
    std::optional<testsupport::TempWindowsDir> windir_;
    std::optional<testsupport::TempDir> cwd_;
    std::string oldCwd_;
};

TEST_F(HelpTest, FilesAreFoundWhereOpenFileLooksInItsOrder) {
    enum Place { kCurrent, kWindows, kProgram, kPath };
    struct Row {
        const char *name;             // the case
        std::vector<Place> holders;   // where a copy lies
        Place expected;               // which copy is shown
    };
    // Each row lays a copy in the listed places; the one shown must be the first in the order
    // current directory, Windows directory, program directory, PATH.
    const Row rows[] = {
        {"current directory first", {kCurrent, kWindows, kProgram, kPath}, kCurrent},
        {"then the Windows directory", {kWindows, kProgram, kPath}, kWindows},
        {"then the program's directory", {kProgram, kPath}, kProgram},
        {"PATH last", {kPath}, kPath},
    };
    testsupport::TempDir pathDir("help-path");
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The extra directory goes first on PATH, so it is searched before the others there.
    setenv("PATH", (pathDir.path() + ":" + oldPath).c_str(), 1);
    // The program's directory is the one holding the running test binary, found through Linux's
    // /proc/self/exe.
    std::string programDir = std::filesystem::canonical("/proc/self/exe").parent_path();
    const char *markers[] = {"current", "windows", "program", "path"};

    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new name per row and per process, e.g. ORDER4242_0.HLP for pid 4242 and the first row,
        // so copies from other rows or runs are not found instead.
        std::string name = "ORDER" + std::to_string(getpid()) + "_" + std::to_string(n++) + ".HLP";
        // Indexed by Place, so this order must match the enum's.
        std::string dirs[] = {cwd_->path(), windir_->path(), programDir, pathDir.path()};
        for (Place p : row.holders) Write(dirs[p] + "/" + name, HelpText(markers[p]));
        EXPECT_TRUE(WinHelp(w, name.c_str(), HELP_INDEX, 0));
        auto view = win16::test::CurrentHelp();
        EXPECT_EQ(view.path, dirs[row.expected] + "/" + name);
        EXPECT_NE(view.text.find(std::string("Contents of ") + markers[row.expected]), std::string::npos);
        // Each row's copies are removed, including the one put in the program's directory.
        for (Place p : row.holders) std::filesystem::remove(dirs[p] + "/" + name);
    }
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpTest, KeyShowsItsTopicWhateverTheCaseOfItsLetters) {
    std::string file = InWindows("KEYS.HLP");
    struct Row {
        const char *key;     // as the program asks
        const char *anchor;  // as the file writes it
        const char *top;     // the line at the top of the view
    };
    const Row rows[] = {
        {"Second topic", "Second topic", "Second topic heading"},
        {"sECOND TOPIC", "Second topic", "Second topic heading"},
        {"adding tasks", "Adding tasks", "Adding tasks heading"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_TRUE(Key(w, file.c_str(), row.key));
        auto view = win16::test::CurrentHelp();
        EXPECT_TRUE(view.visible);
        EXPECT_EQ(view.title, "KEYS.HLP - Help");
        // The anchor comes back spelled as the file writes it, whatever case the key used.
        EXPECT_EQ(view.anchor, row.anchor);
        EXPECT_EQ(view.missingKey, "");
        EXPECT_EQ(view.topLine, row.top);
    }
    EXPECT_EQ(VisibleViewers(), 1) << "one viewer, reused";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpTest, UnknownKeyShowsTheContentsAndSaysSo) {
    std::string file = InWindows("KEYS.HLP");
    // Showing a topic first makes the check below prove that an unknown key clears the anchor.
    ASSERT_TRUE(Key(w, file.c_str(), "Second topic"));
    EXPECT_TRUE(Key(w, file.c_str(), "Second"));  // a part of a keyword is no keyword
    auto view = win16::test::CurrentHelp();
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.anchor, "");
    EXPECT_EQ(view.missingKey, "Second");
    // rfind from position 0 answering 0 means the top line starts with this sentence.
    EXPECT_EQ(view.topLine.rfind("The keyword \"Second\" was not found in this help file.", 0), 0u)
        << view.topLine;
    EXPECT_NE(view.text.find("Contents of windows"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpTest, IndexShowsTheTopOfTheFile) {
    std::string file = InWindows("KEYS.HLP");
    ASSERT_TRUE(Key(w, file.c_str(), "Second topic"));
    // After a key, HELP_INDEX goes back to the top with no anchor and no not-found notice.
    EXPECT_TRUE(WinHelp(w, file.c_str(), HELP_INDEX, 0));
    auto view = win16::test::CurrentHelp();
    EXPECT_EQ(view.anchor, "");
    EXPECT_EQ(view.missingKey, "");
    EXPECT_EQ(view.topLine, "Contents of windows");
    EXPECT_EQ(view.text.find("was not found"), std::string::npos);
}

TEST_F(HelpTest, ButtonsAndLinksMoveThroughTheFile) {
    std::string file = InWindows("KEYS.HLP");
    // The pages visited are contents, Second topic, contents; each Back steps one page earlier
    // until the first.
    ASSERT_TRUE(WinHelp(w, file.c_str(), HELP_INDEX, 0));
    ASSERT_TRUE(win16::test::FollowHelpLink("Second topic"));
    EXPECT_EQ(win16::test::CurrentHelp().topLine, "Second topic heading");
    ASSERT_TRUE(win16::test::PressHelpContents());
    EXPECT_EQ(win16::test::CurrentHelp().topLine, "Contents of windows");
    ASSERT_TRUE(win16::test::PressHelpBack());
    EXPECT_EQ(win16::test::CurrentHelp().anchor, "Second topic");
    ASSERT_TRUE(win16::test::PressHelpBack());
    EXPECT_EQ(win16::test::CurrentHelp().topLine, "Contents of windows");
    EXPECT_FALSE(win16::test::PressHelpBack()) << "nothing before the first page";
}

TEST_F(HelpTest, HelpOnHelpNeedsNoFile) {
    // A null file is accepted for HELP_HELPONHELP, whose page has no file behind it.
    EXPECT_TRUE(WinHelp(w, nullptr, HELP_HELPONHELP, 0));
    auto view = win16::test::CurrentHelp();
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.title, "Help on Help");
    EXPECT_EQ(view.file, "");
    EXPECT_EQ(view.topLine, "Using Help");
    EXPECT_NE(view.text.find("Back"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpTest, QuitClosesTheViewerWhenNoWindowNeedsItAnyMore) {
    std::string file = InWindows("KEYS.HLP");
    InWindows("OTHER.HLP");
    HWND other = FakeWindow(1);
    struct Row {
        const char *name;      // the case
        HWND quitter;          // who quits
        const char *quitFile;  // naming which file
        bool open;             // the viewer stays open
    };
    // Each row reopens KEYS.HLP for w first; file names match whatever their case, a quit closes
    // the viewer when it names the shown file or comes from the only window that asked, and leaves
    // it open while another window still needs help.
    const Row rows[] = {
        {"the file shown, by its window", w, "KEYS.HLP", false},
        {"the file shown, in other letters", other, "keys.hlp", false},
        {"another edition, by the only window that asked", w, "OTHER.HLP", false},
        {"another file, while a window still needs help", other, "OTHER.HLP", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Reopening per row starts each case from a visible viewer with w as the asking window.
        ASSERT_TRUE(WinHelp(w, file.c_str(), HELP_INDEX, 0));
        ASSERT_TRUE(win16::test::CurrentHelp().visible);
        EXPECT_TRUE(WinHelp(row.quitter, row.quitFile, HELP_QUIT, 0));
        EXPECT_EQ(win16::test::CurrentHelp().visible, row.open);
        EXPECT_EQ(VisibleViewers(), row.open ? 1 : 0);
    }
    EXPECT_TRUE(boxes.empty()) << "quitting never looks for the file";
}

TEST_F(HelpTest, AFileItCannotUseIsToldAndAnswersFalse) {
    // A file that exists but is not help text, to draw the second kind of message.
    Write(*windir_ / "BINARY.HLP", std::string("?_\3\0\0\0", 6));
    struct Row {
        const char *file;     // the name asked for
        UINT command;         // how
        const char *message;  // the box
    };
    // Empty and null names both give the message with nothing between "file" and the full stop.
    const Row rows[] = {
        {"MISSING.HLP", HELP_INDEX, "Cannot find the help file MISSING.HLP."},
        {"MISSING.HLP", HELP_KEY, "Cannot find the help file MISSING.HLP."},
        {"", HELP_INDEX, "Cannot find the help file ."},
        {nullptr, HELP_KEY, "Cannot find the help file ."},
        {"BINARY.HLP", HELP_INDEX, "The file BINARY.HLP is not a help file."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.message);
        boxes.clear();
        // Only HELP_KEY gets a key string; the index command passes 0.
        UINT_PTR data = row.command == HELP_KEY ? reinterpret_cast<UINT_PTR>("Adding tasks") : 0;
        EXPECT_FALSE(WinHelp(w, row.file, row.command, data));
        // Exactly one box per failing call, captioned "Help" and owned by the asking window, and
        // no viewer is left shown.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, row.message);
        EXPECT_EQ(boxes[0].caption, "Help");
        EXPECT_EQ(boxes[0].owner, w);
        EXPECT_FALSE(win16::test::CurrentHelp().visible);
    }
}

TEST_F(HelpTest, EveryCallIsRecordedAsMade) {
    std::string file = InWindows("KEYS.HLP");
    Key(w, file.c_str(), "Adding tasks");
    WinHelp(w, nullptr, HELP_HELPONHELP, 0);
    // The log keeps the calls in the order made, with the file name as passed and a null file
    // recorded as an empty name.
    auto calls = win16::test::HelpRequests();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].owner, w);
    EXPECT_EQ(calls[0].file, "KEYS.HLP");
    EXPECT_EQ(calls[0].command, UINT(HELP_KEY));
    EXPECT_EQ(calls[0].key, "Adding tasks");
    EXPECT_EQ(calls[1].file, "");
    EXPECT_EQ(calls[1].command, UINT(HELP_HELPONHELP));
}

}  // namespace
