// Loud reports: one box at a time, the others waiting in order, each logged
// once its own box is gone; scheduling goes on while a box is up.
#include <algorithm>
#include <chrono>
#include <thread>

#include "fixture.h"

namespace {

class LoudReportTest : public MainWindowTest {
protected:
    // Turns the message loop and reports ended processes until done() holds
    // (false when it never does within 20 s).
    static bool Pump(const std::function<bool()> &done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) {
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            win16::ReportEndedProcesses();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // A task that fails with exit status n once the test lets it go.
    Task Failing(int n) const {
        Task t;
        t.title = "Fail" + std::to_string(n);
        t.command = "sh -c \"while [ ! -e " + Path("go" + std::to_string(n)) + " ]; do sleep 0.01; done; exit " +
                    std::to_string(n) + "\"";
        t.period = PERIOD_DAILY;
        t.months = kAllMonths;
        t.show = SW_SHOWMINNOACTIVE;
        return t;
    }
    static std::string FailureOf(int n) {
        return "Task `Fail" + std::to_string(n) + "' failed with exit status " + std::to_string(n) + ".";
    }
    static long Place(const std::vector<std::string> &log, const std::string &entry) {
        auto at = std::find(log.begin(), log.end(), entry);
        return at == log.end() ? -1 : long(at - log.begin());
    }
};

TEST_F(LoudReportTest, FailuresShowOneBoxAtATimeInOrderWhileScansGoOn) {
    SetTime(2026, 12, 16, 8, 0);
    Start("[Options]\nErrorLevel=0\n[Tasks]\nDue=0xfff,0x7f,08:01,00,2,7,0,sleep 20\n");
    ASSERT_EQ(ErrorLevel, 0);
    SendMessage(w, WM_TIMER, 1, 0);  // the scan of 08:00
    int ended = 0;
    win16::SetProcessEndHook([&](HINSTANCE h) {
        ++ended;
        TaskProcessEnded(h);
    });
    for (int n = 1; n <= 4; ++n) RunTask(nullptr, Failing(n));

    int depth = 0, deepest = 0;
    std::vector<std::string> shown;                  // the boxes' texts, in order
    std::vector<std::vector<std::string>> logAtBox;  // the log as each box came
    bool dueStarted = false;
    win16::SetMessageBoxHook([&](HWND, const std::string &text, const std::string &, UINT) {
        deepest = std::max(deepest, ++depth);
        shown.push_back(text);
        logAtBox.push_back(LogMessages());
        if (shown.size() == 1) {
            // While the first box is up the other three fail, one after the
            // other, and a task falls due.
            for (int n = 2; n <= 4; ++n) {
                WriteFile("go" + std::to_string(n), "");
                EXPECT_TRUE(Pump([&] { return ended == n; })) << "Fail" << n << " did not end";
            }
            SetTime(2026, 12, 16, 8, 1);
            SendMessage(w, WM_TIMER, 1, 0);
            dueStarted = Place(LogMessages(), "Task `Due' successfully started.") >= 0;
        }
        --depth;
        return IDOK;
    });
    WriteFile("go1", "");
    EXPECT_TRUE(Pump([&] { return Place(LogMessages(), FailureOf(4)) >= 0; })) << "not every failure was logged";

    EXPECT_EQ(deepest, 1) << "a box opened over another";
    EXPECT_EQ(shown, (std::vector<std::string>{FailureOf(1), FailureOf(2), FailureOf(3), FailureOf(4)}));
    EXPECT_TRUE(dueStarted) << "the task due while the box was up did not start";
    // Each entry is written once its own box has gone, in the boxes' order.
    ASSERT_EQ(logAtBox.size(), 4u);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        for (int m = 1; m <= 4; ++m)
            EXPECT_EQ(Place(logAtBox[size_t(n - 1)], FailureOf(m)) >= 0, m < n) << FailureOf(m);
    }
    std::vector<std::string> log = LogMessages();
    for (int n = 1; n < 4; ++n) EXPECT_LT(Place(log, FailureOf(n)), Place(log, FailureOf(n + 1)));
}

// A report made while a scan runs (a task that cannot start, or one whose
// end is heard as the next is started) holds no scan: its box comes once
// the scan has started the rest.
TEST_F(LoudReportTest, AReportMadeDuringAScanWaitsForTheScanToEnd) {
    SetTime(2026, 12, 16, 8, 0);
    Start("[Options]\nErrorLevel=0\nWarning=0\n[Tasks]\n"
          "Missing=0xfff,0x7f,08:01,00,2,7,0,no-such-program-anywhere\n"
          "After=0xfff,0x7f,08:01,00,2,7,0,sleep 20\n");
    const std::string kNotFound = "File not found while attempting to execute task Missing.";
    bool afterStarted = false;
    int16_t busy = -1;
    win16::SetMessageBoxHook([&](HWND, const std::string &text, const std::string &, UINT) {
        boxes.push_back({text, "", 0});
        busy = ScanBusy;
        afterStarted = Place(LogMessages(), "Task `After' successfully started.") >= 0;
        return IDOK;
    });
    SetTime(2026, 12, 16, 8, 1);
    SendMessage(w, WM_TIMER, 1, 0);
    EXPECT_TRUE(Pump([&] { return !boxes.empty(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kNotFound);
    EXPECT_EQ(busy, 0) << "the box held the scan";
    EXPECT_TRUE(afterStarted) << "the scan waited in the box before starting the next task";
    std::vector<std::string> log = LogMessages();
    EXPECT_LT(Place(log, "Task `After' successfully started."),
              Place(log, kNotFound));
}

// Reports still waiting for their box when the program closes are logged,
// in order, before its end.
TEST_F(LoudReportTest, ReportsWaitingAtTheEndAreLogged) {
    Start("[Options]\nErrorLevel=0\n");
    win16::SetMessageBoxHook([&](HWND, const std::string &text, const std::string &, UINT) {
        boxes.push_back({text, "", 0});
        if (text == "first") {
            ReportError("second", MB_ICONEXCLAMATION);
            ReportError("third", MB_ICONEXCLAMATION);
            PostMessage(w, WM_CLOSE, 0, 0);  // Close, chosen while the box is up
        }
        return IDOK;
    });
    std::remove(Path("tikora.log").c_str());
    ReportError("first", MB_ICONEXCLAMATION);
    EXPECT_TRUE(Pump([&] { return !IsWindow(w); }));
    std::vector<std::string> texts;
    for (const Box &b : boxes) texts.push_back(b.text);
    EXPECT_EQ(texts, std::vector<std::string>{"first"});
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"first", "second", "third", "* Tikora terminated. *"}));
}

}  // namespace
