// Printing the log into a PDF that WIN.INI's "device" entry names: what the
// pages hold (read back with pdfinfo and pdftotext), the entries the job
// writes, the device entries that print nothing, the Print Setup choice,
// a cancel while a page is drawn, the older printer escapes, a log that
// cannot be read and a second job while one runs.
#include "fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "win16/commdlg.h"
#include "win16/dialog.h"
#include "win16/gdi.h"
#include "win16/testing.h"

namespace {

std::string RunCommand(const std::string &command) {
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class PrintTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        WriteFile("TIKORA.INI", "");
        main = CreateMainWindow(reinterpret_cast<HINSTANCE>(0x5000));
        ASSERT_TRUE(main);
        IsWin31 = 10;
        ErrorLevel = 0;  // every report is a message box the test sees
        pdf = Path("log.pdf");
        SetDevice("PDF,pdf," + pdf);
        LinesPerPage();
    }
    void TearDown() override {
        win16::test::SetPrinterLineHook(nullptr);
        win16::test::SetPrintDlgHook(nullptr);
        if (main && IsWindow(main)) DestroyWindow(main);
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        SchedulerTest::TearDown();
    }
    void SetDevice(const std::string &entry) {
        WriteFile("WIN.INI", "[windows]\nprograms=exe com bat pif sh py pl\ndevice=" + entry + "\n");
    }
    // What a page of the PDF printer holds: its printable height in line
    // heights of its default font, less five.
    void LinesPerPage() {
        HDC dc = CreateDC("pdf", "PDF", pdf.c_str(), nullptr);
        ASSERT_TRUE(dc);
        TEXTMETRIC tm{};
        ASSERT_TRUE(GetTextMetrics(dc, &tm));
        lineHeight = tm.tmHeight + tm.tmExternalLeading;
        perPage = GetDeviceCaps(dc, VERTRES) / lineHeight - 5;
        ASSERT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
        DeleteDC(dc);
        ASSERT_GT(perPage, 10);
    }
    // n entries "entry 0" .. "entry n-1", each ended by CR LF: n + 1 strings
    // with the final empty one.
    void WriteLog(int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "entry " + std::to_string(i) + "\r\n";
        WriteFile("tikora.log", text);
    }
    int Pages() {
        std::string info = RunCommand("pdfinfo '" + pdf + "' 2>/dev/null");
        size_t at = info.find("Pages:");
        return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
    }
    std::string Title() {
        std::string info = RunCommand("pdfinfo '" + pdf + "' 2>/dev/null");
        size_t at = info.find("Title:");
        if (at == std::string::npos) return "";
        size_t start = info.find_first_not_of(' ', at + 6);
        return info.substr(start, info.find('\n', start) - start);
    }
    // The text lines of each page, empty lines left out.
    std::vector<std::vector<std::string>> PageLines() {
        std::string text = RunCommand("pdftotext '" + pdf + "' - 2>/dev/null");
        std::vector<std::vector<std::string>> pages(1);
        std::string line;
        for (char c : text) {
            if (c == '\f') {
                pages.emplace_back();
            } else if (c == '\n') {
                if (!line.empty()) pages.back().push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        if (pages.back().empty()) pages.pop_back();
        return pages;
    }
    // The entries first..last-1 as the pages must show them.
    static std::vector<std::string> Entries(int first, int last) {
        std::vector<std::string> out;
        for (int i = first; i < last; ++i) out.push_back("entry " + std::to_string(i));
        return out;
    }
    std::string Printed() const { return "Log file `" + Path("tikora.log") + "' printed."; }
    std::string Cancelled() const { return "Printing of log file `" + Path("tikora.log") + "' cancelled."; }
    std::vector<std::string> NewMessages(size_t before) const {
        std::vector<std::string> all = LogMessages();
        return std::vector<std::string>(all.begin() + long(std::min(before, all.size())), all.end());
    }

    HWND main = nullptr;
    std::string pdf;      // the PDF the device entry names
    int lineHeight = 0;   // of the PDF printer's default font
    int perPage = 0;      // lines a page holds
};

// How the job is started and on which platform version.
struct Route {
    const char *name;
    BYTE win31;  // IsWin31
    int how;     // 0 "#print_log", 1 PrintLogOnDefaultPrinter, 2 Print... confirmed
};

class PrintRouteTest : public PrintTest, public ::testing::WithParamInterface<Route> {};

TEST_P(PrintRouteTest, PrintsEveryLineInOrderOnPagesOfTheComputedLength) {
    IsWin31 = GetParam().win31;
    int entries = 2 * perPage + 9;  // three pages; the last holds ten strings
    WriteLog(entries);
    size_t before = LogMessages().size();
    bool ownerDisabled = false;
    int holders = 0;
    win16::test::SetPrinterLineHook([&](HDC, int, int) {
        ownerDisabled = !IsWindowEnabled(main);
        holders = LogTextHolders();
    });
    switch (GetParam().how) {
    case 0: {
        Task task;
        task.title = "#print_log";
        RunMetaTask(main, task);
        break;
    }
    case 1:
        PrintLogOnDefaultPrinter(main);
        break;
    case 2:
        win16::test::SetPrintDlgHook([&](const PRINTDLG &pd) {
            EXPECT_EQ(pd.Flags, DWORD(PD_RETURNDC | PD_PRINTSETUP));
            EXPECT_EQ(pd.hwndOwner, main);
            return win16::test::PrinterChoice{true, "PDF", "pdf", pdf};
        });
        SystemCommand(main, IDM_PRINTLOG);
        break;
    }

    EXPECT_EQ(Pages(), 3);
    auto pages = PageLines();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], Entries(0, perPage));
    EXPECT_EQ(pages[1], Entries(perPage, 2 * perPage));
    EXPECT_EQ(pages[2], Entries(2 * perPage, entries));
    EXPECT_EQ(Title(), "Tikora - tikora.log");
    EXPECT_TRUE(ownerDisabled) << "the owner is disabled while the job runs";
    EXPECT_EQ(holders, 1) << "the job holds the log's lines";
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(LogTextHolders(), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(NewMessages(before), std::vector<std::string>{Printed()});
}

INSTANTIATE_TEST_SUITE_P(
    Routes, PrintRouteTest,
    ::testing::Values(Route{"MetaTask", 10, 0}, Route{"DefaultPrinter", 10, 1}, Route{"PrintSetup", 10, 2},
                      Route{"MetaTaskWindows30Escapes", 0, 0}, Route{"PrintSetupWindows30Escapes", 0, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PrintTest, EveryLineIsOneLineHeightBelowTheLastStartingTwoDown) {
    WriteLog(3);
    // The drawing itself is read back through the PDF; where it lands is
    // what the hook sees of the page count and the line count per page.
    std::vector<std::pair<int, int>> seen;
    win16::test::SetPrinterLineHook([&](HDC, int page, int line) { seen.push_back({page, line}); });
    PrintLogOnDefaultPrinter(main);
    // Four strings: three entries and the empty one the last line end leaves.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 3}, {1, 4}}));
    std::string bbox = RunCommand("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    // Words of one line share yMin; the first line's top lies two line
    // heights (in points: 72 per 300 dots) below the printable area's top.
    std::vector<double> tops;
    std::istringstream in(bbox);
    std::string token;
    while (in >> token)
        if (token.rfind("yMin=", 0) == 0) tops.push_back(std::stod(token.substr(6)));
    ASSERT_EQ(tops.size(), 6u);  // "entry" and a number on each of three lines
    double pointsPerLine = lineHeight * 72.0 / 300.0;
    EXPECT_NEAR(tops[2] - tops[0], pointsPerLine, 0.5);
    EXPECT_NEAR(tops[4] - tops[2], pointsPerLine, 0.5);
    // The page's top margin is half an inch (36 points).
    EXPECT_GT(tops[0], 36 + 2 * pointsPerLine - 0.1 * pointsPerLine);
    EXPECT_LT(tops[0], 36 + 3 * pointsPerLine);
}

struct DeviceRow {
    const char *name;
    const char *entry;  // WIN.INI device=; nullptr: no such key
};

class IncompleteDeviceTest : public PrintTest, public ::testing::WithParamInterface<DeviceRow> {};

TEST_P(IncompleteDeviceTest, PrintsNothingAndSaysNothing) {
    if (GetParam().entry)
        SetDevice(GetParam().entry);
    else
        WriteFile("WIN.INI", "[windows]\nprograms=exe\n");
    WriteLog(5);
    std::string log = ReadFile("tikora.log");
    Task task;
    task.title = "#print_log";
    RunMetaTask(main, task);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadFile("tikora.log"), log);
    EXPECT_TRUE(IsWindowEnabled(main));
}

INSTANTIATE_TEST_SUITE_P(Rows, IncompleteDeviceTest,
                         ::testing::Values(DeviceRow{"NoEntry", nullptr}, DeviceRow{"Commas", ",,,"},
                                           DeviceRow{"NameOnly", "PDF"}, DeviceRow{"NoPort", "PDF,pdf"},
                                           DeviceRow{"NoPortBlanks", "PDF, pdf,  "}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PrintTest, BlanksAfterTheCommasAndInTheNameAreTakenApart) {
    SetDevice("PDF printer, pdf, " + pdf);
    WriteLog(2);
    PrintLogOnDefaultPrinter(main);
    EXPECT_EQ(Pages(), 1);
    EXPECT_EQ(PageLines(), std::vector<std::vector<std::string>>{Entries(0, 2)});
}

TEST_F(PrintTest, PrintSetupCancelledPrintsNothingAndLogsNothing) {
    WriteLog(5);
    std::string log = ReadFile("tikora.log");
    win16::test::SetPrintDlgHook([](const PRINTDLG &) { return win16::test::PrinterChoice{false, "", "", ""}; });
    SystemCommand(main, IDM_PRINTLOG);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadFile("tikora.log"), log);
    EXPECT_TRUE(IsWindowEnabled(main));
}

// The user presses Cancel in the cancel dialog while the job draws; the
// press goes through the queue that the abort procedure serves.
class CancelTest : public PrintTest, public ::testing::WithParamInterface<Route> {};

TEST_P(CancelTest, CancelOnTheSecondPageKeepsWhatWasDrawnAndLogsTheCancel) {
    IsWin31 = GetParam().win31;
    WriteLog(2 * perPage + 9);
    size_t before = LogMessages().size();
    HWND dialog = nullptr;
    std::string shown;
    win16::test::OnDialogShown([&](HWND d) {
        dialog = d;
        shown = win16::test::DialogText(d);
    });
    win16::test::SetPrinterLineHook([&](HDC, int page, int line) {
        if (page == 2 && line == 3) {
            ASSERT_TRUE(dialog);
            PostMessage(dialog, WM_COMMAND, IDCANCEL, LPARAM(GetDlgItem(dialog, IDCANCEL)));
        }
    });
    PrintLogOnDefaultPrinter(main);

    EXPECT_EQ(shown, "Tikora\n&Cancel\nPrinting log file:\n" + Path("tikora.log"));
    EXPECT_EQ(Pages(), 2);
    auto pages = PageLines();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], Entries(0, perPage));
    EXPECT_EQ(pages[1], Entries(perPage, perPage + 3));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    EXPECT_EQ(NewMessages(before), std::vector<std::string>{Cancelled()});
    EXPECT_EQ(LogTextHolders(), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, CancelTest,
                         ::testing::Values(Route{"Windows31", 10, 1}, Route{"Windows30Escapes", 0, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PrintTest, EscapeInTheCancelDialogCancelsToo) {
    WriteLog(perPage + 5);
    size_t before = LogMessages().size();
    HWND dialog = nullptr;
    win16::test::OnDialogShown([&](HWND d) { dialog = d; });
    win16::test::SetPrinterLineHook([&](HDC, int page, int line) {
        if (page == 1 && line == 2) win16::test::PressKey(dialog, VK_ESCAPE);
    });
    PrintLogOnDefaultPrinter(main);
    EXPECT_EQ(PageLines(), std::vector<std::vector<std::string>>{Entries(0, 2)});
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(NewMessages(before), std::vector<std::string>{Cancelled()});
}

TEST_F(PrintTest, MissingLogIsReportedAndNothingIsPrinted) {
    std::filesystem::remove(Path("tikora.log"));
    bool drawn = false;
    win16::test::SetPrinterLineHook([&](HDC, int, int) { drawn = true; });
    PrintLogOnDefaultPrinter(main);
    EXPECT_FALSE(drawn);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Ooops. Couldn't open log file.");
    // The report is the only entry: no "printed" entry follows it.
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Ooops. Couldn't open log file."});
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(LogTextHolders(), 0);
}

TEST_F(PrintTest, DocumentThatCannotStartIsReportedNotLoggedAsPrinted) {
    SetDevice("PDF,pdf," + Path("no-such-directory/log.pdf"));
    WriteLog(5);
    size_t before = LogMessages().size();
    PrintLogOnDefaultPrinter(main);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error printing log file.");
    EXPECT_EQ(NewMessages(before), std::vector<std::string>{"Error printing log file."});
    EXPECT_TRUE(IsWindowEnabled(main));
}

// Lines wider than the page go on over the next printed lines: every word
// reaches the paper, in order, and the printed lines count toward the page.
TEST_F(PrintTest, LongEntriesContinueOnTheNextPrintedLines) {
    struct Case {
        const char *name;
        std::string entry;  // the long entry (the log's lines hold 254 characters each)
    };
    std::string words, word;
    for (int i = 0; i < 25; ++i) words += (i ? " word" : "word") + std::to_string(1000 + i);
    for (int i = 0; i < 230; ++i) word += char('a' + i % 26);
    const Case cases[] = {
        {"words", words},
        {"one word wider than the page", word},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(pdf);
        // The page is full but for one line when the long entry comes.
        std::string log;
        for (int i = 0; i < perPage - 1; ++i) log += "entry " + std::to_string(i) + "\r\n";
        log += c.entry + "\r\nlast\r\n";
        WriteFile("tikora.log", log);
        size_t before = LogMessages().size();
        PrintLogOnDefaultPrinter(main);
        auto pages = PageLines();
        ASSERT_EQ(pages.size(), 2u);
        ASSERT_EQ(pages[0].size(), size_t(perPage));
        EXPECT_EQ(std::vector<std::string>(pages[0].begin(), pages[0].end() - 1), Entries(0, perPage - 1));
        // The entry's printed lines: the page's last one and the next page's.
        std::vector<std::string> printed{pages[0].back()};
        printed.insert(printed.end(), pages[1].begin(), pages[1].end() - 1);
        EXPECT_EQ(pages[1].back(), "last");
        ASSERT_GE(printed.size(), 2u) << "the entry is wider than the page";
        // Blanks at the breaks are not in the text pdftotext gives back.
        auto visible = [](const std::string &s) {
            std::string out;
            for (char ch : s)
                if (ch != ' ') out += ch;
            return out;
        };
        std::string joined;
        for (const std::string &l : printed) {
            joined += visible(l);
            if (c.entry.find(' ') != std::string::npos && l.size() > 12 && &l != &printed.back())
                EXPECT_NE(c.entry.find(l.substr(l.size() - 8) + " "), std::string::npos)
                    << "a line breaks after a word where it can: " << l;
        }
        EXPECT_EQ(joined, visible(c.entry)) << "nothing of the entry is lost";
        EXPECT_EQ(NewMessages(before), std::vector<std::string>{Printed()});
    }
}

class SecondJobTest : public PrintTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(SecondJobTest, SecondJobWhileOneRunsIsRefusedQuietly) {
    Logging = GetParam();
    WriteLog(perPage + 5);
    std::string log = ReadFile("tikora.log");
    int second = 0;
    win16::test::SetPrinterLineHook([&](HDC, int page, int line) {
        // As a "#print_log" falling due while the menu's job prints.
        if (page == 1 && line == 1 && second++ == 0) PrintLogOnDefaultPrinter(main);
    });
    PrintLogOnDefaultPrinter(main);
    auto pages = PageLines();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], Entries(0, perPage));
    EXPECT_EQ(pages[1], Entries(perPage, perPage + 5));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(IsWindowEnabled(main));
    if (Logging)
        EXPECT_EQ(NewMessages(size_t(perPage + 5)),
                  (std::vector<std::string>{"Log file `" + Path("tikora.log") +
                                                "' not printed: another print job is running.",
                                            Printed()}));
    else
        EXPECT_EQ(ReadFile("tikora.log"), log);
}

INSTANTIATE_TEST_SUITE_P(Logging, SecondJobTest, ::testing::Values(int16_t(1), int16_t(0)),
                         [](const auto &info) { return info.param ? std::string("On") : std::string("Off"); });

}  // namespace
