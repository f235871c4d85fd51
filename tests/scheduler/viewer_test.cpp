// The log viewer: what it loads from the log (long lines, the last line,
// large files), what it shows where, how it scrolls, how it follows new
// entries, the settings it reads and writes, and the check mark of "View"
// that follows its life.
#include "fixture.h"

#include <QScrollBar>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "win16/gdi.h"
#include "win16/testing.h"
#include "user/qt.h"

namespace {

// Concatenates n copies of s; an n of zero or less gives an empty string.
std::string Repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Collects every row of a LogText in order, so whole loads can be compared with one EXPECT_EQ.
std::vector<std::string> Rows(const LogText &text) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < text.Count(); ++i) rows.emplace_back(text.Line(i));
    return rows;
}

class ViewerTest : public SchedulerTest {
protected:
    // Each test starts with an empty INI, a main window that is not yet started, and a log of
    // three entries, which loads as four lines because of the empty string after the last CR LF.
    void SetUp() override {
        SchedulerTest::SetUp();
        WriteFile("TIKORA.INI", "");
        main = CreateMainWindow(reinterpret_cast<HINSTANCE>(0x5000));
        ASSERT_TRUE(main);
        WriteLog(Entries(3));
    }
    void TearDown() override {
        // Tests that close the main window with WM_CLOSE set main to null, so only a window still
        // alive is destroyed here; draining afterwards lets posted messages run, and the global
        // viewer handle is cleared so the next test does not see a stale one.
        if (main && IsWindow(main)) DestroyWindow(main);
        Drain();
        LogViewerWindow = nullptr;
        SchedulerTest::TearDown();
    }
    static void Drain() {
        // PeekMessage with PM_REMOVE never waits, so this returns as soon as the queue is empty,
        // after posted sizes and paints have been handled.
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    // n entries "entry 0" .. "entry n-1", each ended by CR LF.
    static std::string Entries(int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "entry " + std::to_string(i) + "\r\n";
        return text;
    }
    void WriteLog(const std::string &text) { WriteFile("tikora.log", text); }
    bool Checked() {
        // GetMenuState returns UINT(-1) when the menu has no such item, which is flagged as a
        // failure and reads as unchecked.
        UINT state = GetMenuState(GetSystemMenu(main, FALSE), IDM_VIEWLOG, MF_BYCOMMAND);
        EXPECT_NE(state, UINT(-1));
        return state != UINT(-1) && (state & MF_CHECKED);
    }
    HWND View() {
        // The same command opens the viewer or closes it, so the returned handle is null after a
        // close.
        SystemCommand(main, IDM_VIEWLOG);
        Drain();
        return LogViewerWindow;
    }
    TEXTMETRIC Metrics(HWND w) {
        TEXTMETRIC tm{};
        HDC dc = GetDC(w);
        GetTextMetrics(dc, &tm);
        ReleaseDC(w, dc);
        return tm;
    }
    std::string Setting(const char *key) {
        char text[256] = {};
        GetPrivateProfileString("Options", key, "(none)", text, sizeof text, "TIKORA.INI");
        return text;
    }
    // Gives the client area this many rows of the viewer's font and waits
    // for the size to arrive.
    void SetRows(HWND w, int rows, int columns = 60) {
        TEXTMETRIC tm = Metrics(w);
        RECT r{};
        GetWindowRect(w, &r);
        // The window is moved to rows times the line height, and the ASSERT then checks that the
        // client area came out exactly that many rows tall; width is columns times the average
        // character width.
        MoveWindow(w, r.left, r.top, columns * tm.tmAveCharWidth, rows * tm.tmHeight, TRUE);
        Drain();
        RECT client{};
        GetClientRect(w, &client);
        ASSERT_EQ(client.bottom, rows * tm.tmHeight);
    }
    // What the latest paint showed: row number (from the top) -> text.
    std::map<int, std::string> Shown(HWND w) {
        int height = Metrics(w).tmHeight;
        std::map<int, std::string> out;
        for (const LogRow &r : LastLogRows()) out[r.y / height] = r.text;
        return out;
    }
    void Repaint(HWND w) {
        // Invalidating with erase and then draining forces a paint now, so LastLogRows reflects
        // the current state.
        InvalidateRect(w, nullptr, TRUE);
        Drain();
    }

    HWND main = nullptr;
};

TEST(LogTextLoad, LinesAsStoredWithNothingLost) {
    // Lines are stored in pieces: a 300-byte line becomes 254 + 46 bytes, and the row of exactly
    // kLogTextPiece bytes checks that a full piece is not followed by an empty extra row.
    const std::string longLine(300, 'x');
    const std::string piece(kLogTextPiece, 'y');
    struct Row {
        const char *name;
        std::string file;
        std::vector<std::string> lines;
    } rows[] = {
        {"entries ending with CR LF leave an empty last line", "a\r\nb\r\n", {"a", "b", ""}},
        {"a last line without line end keeps its last character", "a\r\nbcd", {"a", "bcd"}},
        {"bare LF line ends", "a\nb\n", {"a", "b", ""}},
        {"a long line is split, nothing lost", longLine + "\r\n",
         {std::string(254, 'x'), std::string(46, 'x'), ""}},
        {"a line exactly one piece long gives no extra row", piece + "\r\nz", {piece, "z"}},
        {"an empty file is one empty line", "", {""}},
        {"a lone CR stays in the line", "a\rb\r\n", {"a\rb", ""}},
        {"a CR before the CR LF stays", std::string(254, 'z') + "\r\r\n", {std::string(254, 'z'), "\r", ""}},
        {"pieces end before a character of several bytes", "ab" + Repeat("\u20ac", 100) + "\r\n",
         {"ab" + Repeat("\u20ac", 84), Repeat("\u20ac", 16), ""}},
        {"a four-byte character at the cut", std::string(252, 'q') + "\U0001F600tail\r\n",
         {std::string(252, 'q'), "\U0001F600tail", ""}},
        {"bytes that are no UTF-8 are cut at the piece's length", std::string(300, '\x80'),
         {std::string(254, '\x80'), std::string(46, '\x80')}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempWindowsDir dir("tikora-logtext");
        LogFileName = "tikora.log";
        FILE *f = std::fopen((dir.path() + "/tikora.log").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(row.file.data(), 1, row.file.size(), f);
        std::fclose(f);
        LogTextHandle text;
        // AcquireLogText returns the number of lines loaded; ReleaseLogText returns 1 when the
        // last holder lets go and nulls the handle.
        EXPECT_EQ(AcquireLogText(&text), int(row.lines.size()));
        ASSERT_TRUE(text);
        EXPECT_EQ(Rows(*text), row.lines);
        EXPECT_EQ(ReleaseLogText(text), 1);
        EXPECT_FALSE(text);
    }
}

// A file that only grew is brought up to date by reading what was added;
// the rows are the same as a fresh load's.
TEST(LogTextLoad, GrownFileReadsOnlyWhatWasAdded) {
    const std::string euro = "\u20ac";
    struct Row {
        const char *name;
        std::string before, added;
    } rows[] = {
        {"entries after a line end", "a\r\nb\r\n", "c\r\nd\r\n"},
        {"a last line without line end goes on", "a\r\nbc", "de\r\nf"},
        {"a CR waits for its LF", "a\r\nb\r", "\nc\r\n"},
        {"a long line grows past a piece", "x\r\n" + std::string(200, 'y'), std::string(200, 'z') + "\r\n"},
        {"a character of several bytes at the cut", std::string(253, 'p') + euro.substr(0, 1),
         euro.substr(1) + "\r\n"},
        {"nothing added", "a\r\n", ""},
        {"an empty file", "", "first\r\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempWindowsDir dir("tikora-logtext");
        std::string path = dir.path() + "/tikora.log";
        // The file is written, loaded, then appended to, and Extend must reach the same rows and
        // the same widest row as a fresh Load of the whole file; in the euro row, 253 p's plus one
        // byte of a character fill a piece that must be re-cut once the rest arrives.
        std::ofstream(path, std::ios::binary) << row.before;
        LogText grown;
        ASSERT_TRUE(grown.Load(path));
        std::ofstream(path, std::ios::binary | std::ios::app) << row.added;
        EXPECT_TRUE(grown.Extend(path));
        LogText fresh;
        ASSERT_TRUE(fresh.Load(path));
        EXPECT_EQ(Rows(grown), Rows(fresh));
        EXPECT_EQ(grown.Line(grown.WidestRow()).size(), fresh.Line(fresh.WidestRow()).size()) << "as wide";
    }
}

// Anything but the same file grown longer is loaded afresh by the caller.
TEST(LogTextLoad, AnotherFileIsNotExtended) {
    struct Row {
        const char *name;
        std::function<void(const std::string &)> change;
    } rows[] = {
        {"shorter", [](const std::string &p) { std::ofstream(p, std::ios::binary) << "a\r\n"; }},
        {"purged and written anew, longer",
         [](const std::string &p) {
             std::filesystem::remove(p);
             std::ofstream(p, std::ios::binary) << "new log\r\nwith more in it than before\r\n";
         }},
        {"rewritten in place, longer",
         [](const std::string &p) { std::ofstream(p, std::ios::binary) << "other\r\nentries, longer than before\r\n"; }},
        {"gone", [](const std::string &p) { std::filesystem::remove(p); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempWindowsDir dir("tikora-logtext");
        std::string path = dir.path() + "/tikora.log";
        std::ofstream(path, std::ios::binary) << "first\r\nsecond\r\n";
        LogText text;
        ASSERT_TRUE(text.Load(path));
        row.change(path);
        // Extend refuses even a file rewritten in place and longer, so it checks more than the
        // size; in each case the loaded rows are left untouched.
        EXPECT_FALSE(text.Extend(path));
        EXPECT_EQ(Rows(text), (std::vector<std::string>{"first", "second", ""})) << "left as it was";
    }
}

TEST_F(ViewerTest, HoldersShareOneCopyUntilTheLastLetsGo) {
    LogTextHandle job, view;
    // Three entries give four lines; the second hold ignores the ten entries written since and
    // shares the same copy.
    ASSERT_EQ(AcquireLogText(&job), 4);
    WriteLog(Entries(10));
    EXPECT_EQ(AcquireLogText(&view), 4) << "a second holder gets the copy already loaded";
    EXPECT_EQ(view, job);
    EXPECT_EQ(LogTextHolders(), 2);
    // Releasing the first of two holders returns 0; only the last release returns 1 and frees the
    // copy, after which the next hold reads 10 entries plus the empty line: 11.
    EXPECT_EQ(ReleaseLogText(job), 0);
    EXPECT_EQ(ReleaseLogText(view), 1);
    EXPECT_EQ(AcquireLogText(&view), 11) << "freed: the next hold reads the file afresh";
    ReleaseLogText(view);
}

TEST_F(ViewerTest, OpensWithTheLogCheckedAndTitled) {
    HWND v = View();
    ASSERT_TRUE(v);
    EXPECT_TRUE(Checked());
    EXPECT_EQ(GetParent(v), main) << "owned by the main window";
    EXPECT_TRUE(IsWindowVisible(v));
    char caption[64] = {};
    GetWindowText(v, caption, sizeof caption);
    EXPECT_STREQ(caption, "Tikora - tikora.log");
    EXPECT_FALSE(win16::qt::IconImage(LoadIcon(AppInstance, "icnLogIcon")).isNull()) << "its icon is there";

    // Row 0 stays empty; the file's lines follow, one character from the left.
    TEXTMETRIC tm = Metrics(v);
    // Row 0 is an empty margin, so line i is drawn at y = (i + 1) line heights and one average
    // character from the left edge.
    std::vector<LogRow> rows = LastLogRows();
    ASSERT_EQ(rows.size(), 4u) << "three entries and the empty string after the last line end";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].y, (i + 1) * tm.tmHeight);
        EXPECT_EQ(rows[i].x, tm.tmAveCharWidth);
    }
    EXPECT_EQ(rows[0].text, "entry 0");
    EXPECT_EQ(rows[2].text, "entry 2");
    EXPECT_EQ(rows[3].text, "");
}

TEST_F(ViewerTest, CheckMarkFollowsTheWindowHoweverItCloses) {
    struct Row {
        const char *name;
        // Each way of closing is checked from an open viewer: the check mark, the global handle
        // and the single hold on the log text all go with the window.
        std::function<void(HWND)> close;
    } rows[] = {
        {"View chosen again", [this](HWND) { View(); }},
        {"its own Close", [](HWND v) { SendMessage(v, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"chosen from the menu as the user does",
         [this](HWND) { EXPECT_TRUE(win16::test::ChooseSystemMenuItem(main, IDM_VIEWLOG)); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HWND v = View();
        ASSERT_TRUE(v);
        ASSERT_TRUE(Checked());
        EXPECT_EQ(LogTextHolders(), 1);
        row.close(v);
        Drain();
        EXPECT_FALSE(IsWindow(v));
        EXPECT_FALSE(Checked());
        EXPECT_EQ(LogViewerWindow, nullptr);
        EXPECT_EQ(LogTextHolders(), 0) << "the hold went with the window";
    }
}

TEST_F(ViewerTest, NewEntryJumpsToTheEndAtTheNextPaint) {
    // 38 entries, a 150-character line and the empty string make 40 lines; the wide line gives the
    // horizontal bar something to scroll.
    WriteLog(Entries(38) + std::string(150, 'w') + "\r\n");  // something to scroll sideways
    HWND v = View();
    ASSERT_TRUE(v);
    SetRows(v, 10);
    SendMessage(v, WM_HSCROLL, SB_LINERIGHT, 0);
    ASSERT_EQ(GetScrollPos(v, SB_VERT), 0);

    AppendLog("fresh entry");
    EXPECT_TRUE(LogChanged);
    // AppendLog only sets LogChanged; the jump to the end waits until the paint that draining lets
    // happen.
    EXPECT_EQ(GetScrollPos(v, SB_VERT), 0) << "nothing happens before the paint";
    Drain();
    EXPECT_FALSE(LogChanged);
    // 39 + 1 entries and the empty string: 41 lines, 10 rows.
    EXPECT_EQ(GetScrollPos(v, SB_VERT), 33);
    int max = 0, min = 0;
    GetScrollRange(v, SB_VERT, &min, &max);
    EXPECT_EQ(max, 33);
    std::map<int, std::string> shown = Shown(v);
    ASSERT_EQ(shown.count(7), 1u);
    ASSERT_GE(shown[7].size(), 24u);
    EXPECT_EQ(shown[7].substr(24), ": fresh entry");
    EXPECT_EQ(shown[8], "");
    EXPECT_EQ(GetScrollPos(v, SB_HORZ), 1) << "the horizontal position stays";
    // The one-character margin less one scrolled column puts the text at x = 0.
    EXPECT_EQ(LastLogRows().front().x, 0);
}

TEST_F(ViewerTest, PrintJobsCopyIsShownAndNotReloadedUnderIt) {
    LogTextHandle job;
    // The held copy has four lines, so the six entries written after it are not shown.
    ASSERT_EQ(AcquireLogText(&job), 4);
    WriteLog(Entries(6));
    HWND v = View();
    ASSERT_TRUE(v);
    EXPECT_EQ(LastLogRows().size(), 4u) << "the copy the job holds";

    AppendLog("while printing");
    Drain();
    // While the job holds the copy, the paint does not reload it and leaves LogChanged set; once
    // the copy is released, the next paint loads the file again and clears the flag.
    EXPECT_TRUE(LogChanged) << "kept for a later paint";
    EXPECT_EQ(LastLogRows().size(), 4u);

    ReleaseLogText(job);
    Repaint(v);
    EXPECT_FALSE(LogChanged);
    EXPECT_EQ(LastLogRows().back().text, "");
    EXPECT_EQ(LastLogRows()[LastLogRows().size() - 2].text.substr(24), ": while printing");
}

TEST_F(ViewerTest, FailedReloadDrawsNothingUntilTheNextEntry) {
    HWND v = View();
    ASSERT_TRUE(v);
    // With Logging off, removing the file keeps any report from writing a new log, so the reload
    // caused by LogChanged fails: nothing is drawn and no hold is kept.
    Logging = 0;
    std::filesystem::remove(Path("tikora.log"));
    LogChanged = true;
    Repaint(v);
    EXPECT_TRUE(IsWindow(v)) << "the viewer stays open";
    EXPECT_TRUE(LastLogRows().empty());
    EXPECT_EQ(LogTextHolders(), 0);
    EXPECT_EQ(FlashFlag, 1) << "reported softly";

    AppendLog("back again");
    Drain();
    // AppendLog makes the file again; its one entry and the empty string after it are the two
    // rows.
    ASSERT_EQ(LastLogRows().size(), 2u);
    EXPECT_EQ(LastLogRows()[0].text.substr(24), ": back again");
}

TEST_F(ViewerTest, MissingLogIsReportedAndNoWindowIsMade) {
    std::filesystem::remove(Path("tikora.log"));
    // ErrorLevel 0 sends the failure to a message box; no window is made, so nothing marks the
    // menu item and no settings are written.
    ErrorLevel = 0;
    Logging = 0;
    EXPECT_EQ(View(), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Ooops. Couldn't open log file.");
    EXPECT_EQ(boxes[0].caption, "Tikora");
    EXPECT_EQ(boxes[0].style, UINT(MB_ICONEXCLAMATION));
    EXPECT_FALSE(Checked());
    EXPECT_EQ(LogTextHolders(), 0);
    EXPECT_EQ(Setting("LogWindowStyle"), "(none)") << "a viewer never made writes no settings";
    EXPECT_EQ(Setting("WindowPos"), "(none)");

    // Logged softly: the report itself makes the file, and the next try works.
    ErrorLevel = 1;
    Logging = 1;
    std::filesystem::remove(Path("tikora.log"));
    EXPECT_EQ(View(), nullptr);
    EXPECT_EQ(LogMessages().front(), "Ooops. Couldn't open log file.");
    EXPECT_TRUE(View());
}

TEST_F(ViewerTest, PlaceComesFromWindowPos) {
    struct Row {
        const char *name;
        const char *ini;
        QRect place;
    } rows[] = {
        {"none set: the default", "", QRect(10, 10, 600, 200)},
        {"as saved", "[Options]\nWindowPos=100,50,500,350\n", QRect(100, 50, 400, 300)},
        {"three numbers: the default", "[Options]\nWindowPos=100,50,500\n", QRect(10, 10, 600, 200)},
        {"not numbers: the default", "[Options]\nWindowPos=left,top\n", QRect(10, 10, 600, 200)},
        {"off every screen: back on the first", "[Options]\nWindowPos=5000,4000,5400,4300\n", QRect(0, 0, 400, 300)},
        {"title bar above the top edge: moved down", "[Options]\nWindowPos=100,-40,500,260\n",
         QRect(100, 0, 400, 300)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile("TIKORA.INI", row.ini);
        HWND v = View();
        ASSERT_TRUE(v);
        // The saved place is where the frame goes; the size is the client area's.
        QWidget *widget = win16::qt::WidgetOf(v);
        // The saved position places the frame, while the saved size is the client area's.
        EXPECT_EQ(widget->frameGeometry().topLeft(), row.place.topLeft());
        EXPECT_EQ(widget->geometry().size(), row.place.size());
        DestroyWindow(v);
    }
}

TEST_F(ViewerTest, ReopensWhereItWasWhateverTheFrame) {
    WriteFile("TIKORA.INI", "[Options]\nWindowPos=100,50,500,350\n");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        HWND v = View();
        ASSERT_TRUE(v);
        Drain();
        // Three open-close rounds must keep the same WindowPos, so saving and restoring cannot
        // move it by the frame's width each time.
        View();  // closes it, saving its place
        EXPECT_EQ(Setting("WindowPos"), "100,50,500,350") << "no drift by the frame's width";
    }
}

TEST_F(ViewerTest, ClosingSavesPlaceOnlyWhenRestoredAndAlwaysTheShowState) {
    WriteFile("TIKORA.INI", "[Options]\nWindowPos=100,50,500,350\n");
    HWND v = View();
    ASSERT_TRUE(v);
    MoveWindow(v, 30, 40, 300, 200, TRUE);
    Drain();
    View();
    // Moved to 30,40 at 300 by 200, the saved corners are 30,40 and 330,240; LogWindowStyle
    // records the show state, here 1 (SW_SHOWNORMAL).
    EXPECT_EQ(Setting("WindowPos"), "30,40,330,240");
    EXPECT_EQ(Setting("LogWindowStyle"), "1");

    v = View();
    ASSERT_TRUE(v);
    ShowWindow(v, SW_SHOWMAXIMIZED);
    Drain();
    View();
    EXPECT_EQ(Setting("WindowPos"), "30,40,330,240") << "the last restored place is kept";
    // Closed maximized, only the show state changes, to 3 (SW_SHOWMAXIMIZED); WindowPos keeps the
    // last restored place.
    EXPECT_EQ(Setting("LogWindowStyle"), "3");

    v = View();
    ASSERT_TRUE(v);
    EXPECT_TRUE(IsZoomed(v)) << "opens maximized again";
    ShowWindow(v, SW_SHOWMINNOACTIVE);
    View();
    // SW_SHOWMINNOACTIVE is 7, and the next open comes up minimized.
    EXPECT_EQ(Setting("LogWindowStyle"), "7");
    v = View();
    ASSERT_TRUE(v);
    EXPECT_TRUE(IsIconic(v));
}

TEST_F(ViewerTest, ShowLogWindowOpensItAtStartAndClosingRecordsIt) {
    WriteFile("TIKORA.INI", "[Options]\nShowLogWindow=1\n");
    ASSERT_EQ(StartMainWindow(main), 1);
    HWND v = LogViewerWindow;
    ASSERT_TRUE(v);
    EXPECT_TRUE(Checked());

    // Closing the scheduler with the viewer open writes ShowLogWindow=1 and destroys the viewer
    // with it.
    SendMessage(main, WM_CLOSE, 0, 0);
    main = nullptr;
    Drain();
    EXPECT_EQ(Setting("ShowLogWindow"), "1");
    EXPECT_FALSE(IsWindow(v)) << "it ends with the scheduler";
    EXPECT_EQ(LogViewerWindow, nullptr);

    // Restarted: it opens again; closed without it, the next start does not.
    main = CreateMainWindow(reinterpret_cast<HINSTANCE>(0x5000));
    ASSERT_TRUE(main);
    ASSERT_EQ(StartMainWindow(main), 1);
    ASSERT_TRUE(LogViewerWindow);
    // The viewer is closed before the scheduler, so ShowLogWindow becomes 0 and the next start
    // opens no viewer.
    View();
    SendMessage(main, WM_CLOSE, 0, 0);
    main = nullptr;
    Drain();
    EXPECT_EQ(Setting("ShowLogWindow"), "0");
    main = CreateMainWindow(reinterpret_cast<HINSTANCE>(0x5000));
    ASSERT_EQ(StartMainWindow(main), 1);
    EXPECT_EQ(LogViewerWindow, nullptr);
}

TEST_F(ViewerTest, VerticalScrollArithmetic) {
    WriteLog(Entries(39));  // 40 lines with the empty string
    HWND v = View();
    ASSERT_TRUE(v);
    SetRows(v, 10);
    int min = -1, max = -1;
    GetScrollRange(v, SB_VERT, &min, &max);
    // 40 lines in 10 rows plus two margin rows: 40 - 10 + 2 = 32.
    EXPECT_EQ(max, 32);

    struct Row {
        const char *name;
        int from;
        WPARAM code;
        int thumb;
        int to;
    } rows[] = {
        {"line down", 0, SB_LINEDOWN, 0, 1},
        {"line up at the top stays", 0, SB_LINEUP, 0, 0},
        {"line down at the bottom stays", 32, SB_LINEDOWN, 0, 32},
        {"page down is the rows of the window", 0, SB_PAGEDOWN, 0, 10},
        {"page up", 20, SB_PAGEUP, 0, 10},
        {"page up near the top stops at it", 4, SB_PAGEUP, 0, 0},
        {"page down near the bottom stops at it", 30, SB_PAGEDOWN, 0, 32},
        {"thumb track follows the thumb", 3, SB_THUMBTRACK, 17, 17},
        {"thumb track past the end", 3, SB_THUMBTRACK, 99, 32},
        {"thumb position changes nothing", 5, SB_THUMBPOSITION, 20, 5},
        {"end scroll changes nothing", 5, SB_ENDSCROLL, 0, 5},
        {"top", 12, SB_TOP, 0, 0},
        {"bottom", 12, SB_BOTTOM, 0, 32},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row is first set to its start position with SB_THUMBTRACK, whose position travels
        // in lParam.
        SendMessage(v, WM_VSCROLL, SB_THUMBTRACK, row.from);
        ASSERT_EQ(GetScrollPos(v, SB_VERT), row.from);
        SendMessage(v, WM_VSCROLL, row.code, row.thumb);
        EXPECT_EQ(GetScrollPos(v, SB_VERT), row.to);
    }

    // At the bottom the rows show lines 31 to 39, the tenth row empty.
    SendMessage(v, WM_VSCROLL, SB_BOTTOM, 0);
    Repaint(v);
    std::map<int, std::string> shown = Shown(v);
    EXPECT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0], "entry 31");
    EXPECT_EQ(shown[7], "entry 38");
    EXPECT_EQ(shown[8], "");
    EXPECT_EQ(shown.count(9), 0u);
}

TEST_F(ViewerTest, PageIsAtLeastOneLineAndTheBarHidesWhenAllFits) {
    WriteLog(Entries(39));
    HWND v = View();
    ASSERT_TRUE(v);
    struct Row {
        const char *name;
        int pixels;  // client height
        int page;
    } rows[] = {
        {"five rows", 5 * Metrics(v).tmHeight, 5},
        {"less than one row", Metrics(v).tmHeight / 2, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RECT r{};
        GetWindowRect(v, &r);
        // Half a row of height still pages by one line, so SB_PAGEDOWN always moves.
        MoveWindow(v, r.left, r.top, 300, row.pixels, TRUE);
        Drain();
        SendMessage(v, WM_VSCROLL, SB_TOP, 0);
        SendMessage(v, WM_VSCROLL, SB_PAGEDOWN, 0);
        EXPECT_EQ(GetScrollPos(v, SB_VERT), row.page);
    }

    // 42 rows hold the 40 lines and the margins: nothing to scroll.
    SetRows(v, 42, 102);
    int min = -1, max = -1;
    GetScrollRange(v, SB_VERT, &min, &max);
    EXPECT_EQ(max, 0);
    GetScrollRange(v, SB_HORZ, &min, &max);
    EXPECT_EQ(max, 0) << "102 average characters are as wide as the view";
    for (QScrollBar *bar : win16::qt::WidgetOf(v)->findChildren<QScrollBar *>())
        EXPECT_TRUE(bar->isHidden());
}

TEST_F(ViewerTest, HorizontalScrollMovesTheTextByAverageCharacters) {
    WriteLog("short\r\n" + std::string(100, 'x') + "\r\n");
    HWND v = View();
    ASSERT_TRUE(v);
    SetRows(v, 10, 40);
    int cw = Metrics(v).tmAveCharWidth;
    int min = -1, max = -1;
    GetScrollRange(v, SB_HORZ, &min, &max);
    // (100 - 40) characters and the margins; more if the font draws them wider.
    EXPECT_GE(max, 62);
    EXPECT_LE(max, 62 + 100 / 4);

    SendMessage(v, WM_HSCROLL, SB_PAGERIGHT, 0);
    // A page right is the 40 columns of the view; one line left then leaves 39, and the text
    // starts at (1 - 39) average characters.
    EXPECT_EQ(GetScrollPos(v, SB_HORZ), 40);
    SendMessage(v, WM_HSCROLL, SB_LINELEFT, 0);
    EXPECT_EQ(GetScrollPos(v, SB_HORZ), 39);
    Drain();
    ASSERT_FALSE(LastLogRows().empty());
    EXPECT_EQ(LastLogRows().front().x, (1 - 39) * cw);
    SendMessage(v, WM_HSCROLL, SB_RIGHT, 0);
    EXPECT_EQ(GetScrollPos(v, SB_HORZ), max);
    SendMessage(v, WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(GetScrollPos(v, SB_HORZ), 0);
}

// Lines shorter than 100 average characters still scroll as if they were
// that wide; a longer one widens the range to its end.
TEST_F(ViewerTest, TheRangeIsAtLeastAHundredAverageCharacters) {
    struct Row {
        const char *name;
        std::string line;
        int columns;  // the client's width in average characters
        int expected; // the horizontal maximum
    } rows[] = {
        {"lines of 60 in a view of 59", std::string(60, 'x'), 59, 43},
        {"one character", "x", 40, 62},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WriteLog(row.line + "\r\n" + row.line + "\r\n");
        HWND v = View();
        ASSERT_TRUE(v);
        SetRows(v, 10, row.columns);
        int min = -1, max = -1;
        GetScrollRange(v, SB_HORZ, &min, &max);
        EXPECT_EQ(max, row.expected);
        View();
    }
}

// However the longest entry is made up, scrolled all the way right its end
// is in view, about one character from the edge, and no further.
TEST_F(ViewerTest, TheRangeFollowsTheLongestLine) {
    std::string euro;
    // 150 three-byte characters make 450 bytes, which load as two rows of the same line.
    for (int i = 0; i < 150; ++i) euro += "\u20ac";  // three bytes each: two rows
    struct Row {
        const char *name;
        std::string line;
    } rows[] = {
        {"an entry of 150 characters", "Wed Dec 16 20:13:06 2026: " + std::string(124, 'a') + "END"},
        {"letters wider than the average", std::string(150, 'W')},
        {"narrow letters", std::string(150, 'i')},
        {"tabs", "a\tb\tc\t" + std::string(100, 'x')},
        {"characters of several bytes", euro},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WriteLog("short\r\n" + row.line + "\r\nshort again\r\n");
        HWND v = View();
        ASSERT_TRUE(v);
        SetRows(v, 10, 40);
        int cw = Metrics(v).tmAveCharWidth;
        SendMessage(v, WM_HSCROLL, SB_RIGHT, 0);
        Repaint(v);
        int end = 0, x = 0;
        for (const LogRow &r : LastLogRows()) {
            end = std::max(end, r.x + r.width);
            x = r.x;
        }
        RECT client{};
        GetClientRect(v, &client);
        // Scrolled fully right, the longest row must end inside the client area, and the end of
        // the document, never less than 100 average characters from the first row's x, must come
        // within three characters of the right edge.
        EXPECT_LE(end, client.right) << "the end of the longest line is in view";
        // The document is never narrower than 100 average characters.
        EXPECT_GT(std::max(end, x + 100 * cw), client.right - 3 * cw)
            << "and the view goes no further than the margin";
        View();
    }
}

TEST_F(ViewerTest, TheUsersBarScrollsTheView) {
    WriteLog(Entries(39));
    HWND v = View();
    ASSERT_TRUE(v);
    SetRows(v, 10);
    QScrollBar *vert = nullptr;
    for (QScrollBar *bar : win16::qt::WidgetOf(v)->findChildren<QScrollBar *>())
        if (bar->orientation() == Qt::Vertical) vert = bar;
    ASSERT_TRUE(vert);
    EXPECT_FALSE(vert->isHidden());
    vert->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(GetScrollPos(v, SB_VERT), 1);
    EXPECT_EQ(Shown(v)[0], "entry 0") << "repainted at once";
    EXPECT_EQ(Shown(v)[1], "entry 1");
}

TEST_F(ViewerTest, LongLinesAreShownWhole) {
    std::string line(300, 'x');
    // Byte 253 is the last of the first 254-byte piece and byte 254 the first of the next, so 'A'
    // and 'B' land on rows 2 and 3.
    line[253] = 'A';
    line[254] = 'B';
    WriteLog("first\r\n" + line + "\r\nlast without line end");
    HWND v = View();
    ASSERT_TRUE(v);
    std::map<int, std::string> shown = Shown(v);
    EXPECT_EQ(shown[1], "first");
    EXPECT_EQ(shown[2], line.substr(0, 254));
    EXPECT_EQ(shown[3], line.substr(254));
    EXPECT_EQ(shown[4], "last without line end");
}

TEST_F(ViewerTest, LargeLogLoadsAndScrollsToItsEnd) {
    // Forty thousand lines exceed a signed 16-bit count, and the file exceeds 64 KiB, as the
    // ASSERT checks.
    const int n = 40000;  // far more than 32,767 lines, far more than 64 KiB
    WriteLog(Entries(n));
    ASSERT_GT(ReadFile("tikora.log").size(), 65536u);
    HWND v = View();
    ASSERT_TRUE(v);
    SetRows(v, 10);
    int min = -1, max = -1;
    GetScrollRange(v, SB_VERT, &min, &max);
    // 40000 entries plus the empty line, less 10 rows, plus 2 margins: 39993.
    EXPECT_EQ(max, n + 1 - 10 + 2);

    SendMessage(v, WM_VSCROLL, SB_BOTTOM, 0);
    std::map<int, std::string> shown = Shown(v);
    EXPECT_EQ(shown[7], "entry 39999");
    SendMessage(v, WM_VSCROLL, SB_THUMBTRACK, 35000);
    shown = Shown(v);
    EXPECT_EQ(shown[0], "entry 34999");
    EXPECT_EQ(shown[1], "entry 35000");
}

}  // namespace
