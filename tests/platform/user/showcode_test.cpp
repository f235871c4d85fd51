// WinExec's show code under a real window manager (the one WITH_WM names,
// started by with-xvfb.sh): once the started program's first window appears
// and the loop has seen it, the manager has minimized or maximized it as
// asked; later windows of the same program are left as they come.
#include <signal.h>

#include <fstream>
#include <string>

#include "fixture.h"
#include "win16/x11.h"
#include "win16/kernel.h"
#include "xdisplay.h"

using namespace usertest;
using namespace std::chrono_literals;

namespace {

constexpr long kNormalState = 1;
constexpr long kIconicState = 3;
constexpr int kPatienceMs = 15000;  // how long the manager and xterm may take

class ShowCodeTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        if (const char *why = WhyNoWindowManager()) GTEST_SKIP() << why;
        ASSERT_TRUE(x_.ok());
        ASSERT_FALSE(x_.Longs(x_.root(), x_.Atom("_NET_SUPPORTING_WM_CHECK")).empty())
            << "no EWMH window manager announced itself";
        main_ = Make();  // a top-level window of ours starts the watch on the desktop
        ShowWindow(main_, SW_SHOWMINNOACTIVE);
    }
    void TearDown() override {
        // A started program leads its own process group; the layer reaps it.
        for (HINSTANCE inst : started_) {
            win16::ExecRecord record{};
            if (win16::FindExecRecord(inst, &record) && !record.ended) kill(-record.pid, SIGTERM);
        }
        UserTest::TearDown();
    }
    HINSTANCE Start(const std::string &command, UINT show) {
        HINSTANCE inst = WinExec(command.c_str(), show);
        if (reinterpret_cast<UINT_PTR>(inst) >= 32) started_.push_back(inst);
        return inst;
    }
    // The foreign window titled so, once a created notice has named it; null if none comes.
    HWND Created(const std::string &title) {
        HWND found = nullptr;
        RunUntil([&] {
            for (const Received &r : Of(WM_OTHERWINDOWCREATED, main_)) {
                char text[256];
                GetWindowText(reinterpret_cast<HWND>(r.wParam), text, sizeof text);
                if (title == text) found = reinterpret_cast<HWND>(r.wParam);
            }
            return found != nullptr;
        }, kPatienceMs);
        return found;
    }
    // Whatever the layer asked of the manager about w before now has been handled.
    bool Settled(HWND w) {
        win16::x11::TopLevelWindows();  // a round trip: the server has passed the requests on
        return x_.ManagerCaughtUp(win16::XidFromWindow(w), std::chrono::milliseconds(kPatienceMs));
    }
    bool Becomes(HWND w, long wmState, bool maximized) {
        return RunUntil([&] {
            ManagedView v = x_.Managed(win16::XidFromWindow(w));
            return v.wmState == wmState && v.maximized == maximized;
        }, kPatienceMs);
    }

    HWND main_ = nullptr;            // our window that receives the notices
    std::vector<HINSTANCE> started_;  // programs to end
    XDisplay x_;                      // the test's own view of the display
};

struct ShowRow {
    const char *name;  // row name (also the xterm's title)
    UINT show;         // WinExec's show code
    long wmState;      // WM_STATE the first window ends in
    bool maximized;    // whether _NET_WM_STATE says maximized
};

class StartShowCode : public ShowCodeTest, public ::testing::WithParamInterface<ShowRow> {};

TEST_P(StartShowCode, FirstWindowEndsInTheAskedState) {
    const ShowRow &row = GetParam();
    const std::string title = std::string("showcode-") + row.name;
    HINSTANCE inst = Start("xterm -T " + title + " -e sleep 120", row.show);
    ASSERT_GE(reinterpret_cast<UINT_PTR>(inst), 32u);
    HWND w = Created(title);
    ASSERT_NE(w, nullptr) << "no created notice for " << title;
    ASSERT_TRUE(Settled(w));
    EXPECT_TRUE(Becomes(w, row.wmState, row.maximized));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StartShowCode,
    ::testing::Values(ShowRow{"MinimizedNoActivate", SW_SHOWMINNOACTIVE, kIconicState, false},
                      ShowRow{"Minimized", SW_SHOWMINIMIZED, kIconicState, false},
                      ShowRow{"Maximized", SW_SHOWMAXIMIZED, kNormalState, true},
                      ShowRow{"NoActivate", SW_SHOWNOACTIVATE, kNormalState, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The second xterm is started by the same program only after the first
// window is minimized (the shell waits for a file the test makes then).
TEST_F(ShowCodeTest, OnlyTheProgramsFirstWindowIsTouched) {
    const std::string gate = windowsDir + "/second-may-start";
    HINSTANCE inst = Start("sh -c \"xterm -T showcode-first -e sleep 120 & while [ ! -e " + gate +
                               " ]; do sleep 0.05; done; exec xterm -T showcode-second -e sleep 120\"",
                           SW_SHOWMINNOACTIVE);
    ASSERT_GE(reinterpret_cast<UINT_PTR>(inst), 32u);
    HWND first = Created("showcode-first");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Settled(first));
    ASSERT_TRUE(Becomes(first, kIconicState, false));
    std::ofstream(gate).put('\n');
    HWND second = Created("showcode-second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetWindowWord(second, GWW_HINSTANCE), reinterpret_cast<UINT_PTR>(inst))
        << "the second window belongs to the same started program";
    ASSERT_TRUE(Settled(second));
    EXPECT_EQ(x_.Managed(win16::XidFromWindow(second)).wmState, kNormalState);
    EXPECT_EQ(x_.Managed(win16::XidFromWindow(first)).wmState, kIconicState);
}

}  // namespace
