// The one queue: order, WM_QUIT, sending against posting, timers, and the
// queue kept moving while a message box waits inside a timer handler.
#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "fixture.h"
#include "win16/kernel.h"
#include "win16/testing.h"

using namespace usertest;

namespace {

class QueueTest : public UserTest {};

TEST_F(QueueTest, PostedMessagesArriveOnceInOrderAndQuitEndsTheLoop) {
    HWND w = Make();
    for (UINT i = 0; i < 50; ++i) ASSERT_TRUE(PostMessage(w, WM_USER + i, i, 0));
    PostQuitMessage(7);
    ASSERT_TRUE(PostMessage(w, WM_USER + 99, 0, 0));  // behind the quit: stays for later
    MSG m;
    std::vector<UINT> got;
    while (GetMessage(&m, nullptr, 0, 0)) {
        got.push_back(m.message);
        DispatchMessage(&m);
    }
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, WPARAM(7));
    ASSERT_EQ(got.size(), 50u);
    for (UINT i = 0; i < 50; ++i) EXPECT_EQ(got[i], WM_USER + i);
    EXPECT_EQ(Of(WM_USER + 10).size(), 1u);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 99));
}

TEST_F(QueueTest, SendMessageRunsAtOncePostMessageWaitsForTheLoop) {
    HWND w = Make();
    received.clear();
    handler = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT *r) {
        if (msg != WM_USER) return false;
        *r = 42;
        return true;
    };
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 42);
    EXPECT_EQ(Of(WM_USER).size(), 1u);
    PostMessage(w, WM_USER + 1, 0, 0);
    EXPECT_TRUE(Of(WM_USER + 1).empty());
    EXPECT_TRUE(RunUntil([&] { return !Of(WM_USER + 1).empty(); }));
}

// Each message the program takes begins a new turn: a profile file that
// another program changed while a handler ran is read again for the next
// message, while reads within one handler share one look at the file.
TEST_F(QueueTest, EveryMessageTakenSeesProfileChangesMadeBeforeIt) {
    const std::string path = windowsDir + "/TURN.INI";
    std::ofstream(path) << "[S]\nK=first\n";
    HWND w = Make();
    std::vector<std::string> seen;
    handler = [&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT *) {
        if (msg != WM_USER) return false;
        char buf[32];
        GetPrivateProfileString("S", "K", "", buf, sizeof buf, "TURN.INI");
        seen.push_back(buf);
        if (wParam == 0) {
            // Another program's edit, made while this handler runs.
            pid_t pid = fork();
            if (pid == 0) {
                std::ofstream(path, std::ios::trunc) << "[S]\nK=second\n";
                _exit(0);
            }
            waitpid(pid, nullptr, 0);
        }
        return true;
    };
    PostMessage(w, WM_USER, 0, 0);
    PostMessage(w, WM_USER, 1, 0);
    MSG m;
    for (int i = 0; i < 2 && GetMessage(&m, nullptr, 0, 0); ++i) DispatchMessage(&m);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}

TEST_F(QueueTest, PostingToAWindowThatIsGoneFails) {
    HWND w = Make();
    DestroyWindow(w);
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(QueueTest, FilteredGetMessageLeavesOtherMessagesQueued) {
    HWND a = Make(), b = Make();
    PostMessage(a, WM_USER, 1, 0);
    PostMessage(b, WM_USER, 2, 0);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, b, 0, 0));
    EXPECT_EQ(m.wParam, WPARAM(2));
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, a);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, ASlowHandlerNeverFindsTwoTimerMessagesWaiting) {
    HWND w = Make();
    ASSERT_EQ(SetTimer(w, 1, 10, nullptr), 1u);
    int ticks = 0;
    handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (msg == WM_TIMER) {
            ++ticks;
            QThread::msleep(60);  // six periods pass while the handler works
        }
        return false;
    };
    RunUntil([&] { return ticks >= 3; });
    KillTimer(w, 1);
    // Whatever the loop holds now: not one WM_TIMER is left behind.
    MSG m;
    QCoreApplication::processEvents();
    EXPECT_FALSE(PeekMessage(&m, w, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_GE(ticks, 3);
}

TEST_F(QueueTest, KillTimerStopsItAndSetTimerAgainRestartsThePeriod) {
    HWND w = Make();
    ASSERT_NE(SetTimer(w, 5, 20, nullptr), 0u);
    ASSERT_TRUE(RunUntil([&] { return Of(WM_TIMER, w).size() >= 2; }));
    EXPECT_EQ(Of(WM_TIMER, w).front().wParam, WPARAM(5));
    EXPECT_TRUE(KillTimer(w, 5));
    EXPECT_FALSE(KillTimer(w, 5));
    size_t before = Of(WM_TIMER, w).size();
    RunUntil([] { return false; }, 150);
    EXPECT_EQ(Of(WM_TIMER, w).size(), before);

    // Setting it again with a long period: the old short one is gone.
    ASSERT_NE(SetTimer(w, 5, 20, nullptr), 0u);
    ASSERT_NE(SetTimer(w, 5, 60000, nullptr), 0u);
    RunUntil([] { return false; }, 150);
    EXPECT_EQ(Of(WM_TIMER, w).size(), before);
}

TEST_F(QueueTest, SetTimerFailsBeyondTheLimitAndForAWindowThatIsGone) {
    HWND w = Make();
    win16::SetTimerLimit(1);
    EXPECT_NE(SetTimer(w, 1, 1000, nullptr), 0u);
    EXPECT_NE(SetTimer(w, 1, 500, nullptr), 0u) << "resetting a running timer takes no new one";
    EXPECT_EQ(SetTimer(w, 2, 1000, nullptr), 0u);
    win16::SetTimerLimit(SIZE_MAX);
    EXPECT_NE(SetTimer(w, 2, 1000, nullptr), 0u);
    DestroyWindow(w);
    EXPECT_EQ(SetTimer(w, 3, 1000, nullptr), 0u);
}

// The shape of the program's minute scan: a timer handler opens a message
// box and waits; the timer keeps firing meanwhile and enters the handler again.
TEST_F(QueueTest, TimerKeepsFiringWhileAMessageBoxWaitsInsideTheTimerHandler) {
    HWND w = Make();
    int depth = 0, maxDepth = 0, ticksDuringBox = 0, answer = 0;
    bool boxOpen = false;
    handler = [&](HWND hw, UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (msg != WM_TIMER) return false;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (boxOpen) {
            if (++ticksDuringBox == 4) {
                // The person answers: press OK on the box that waits.
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (box) box->button(QMessageBox::Ok)->click();
            }
        } else {
            boxOpen = true;
            answer = MessageBox(hw, "Waiting", "Tikora", MB_OK | MB_ICONEXCLAMATION);
            boxOpen = false;
        }
        --depth;
        return true;
    };
    ASSERT_NE(SetTimer(w, 1, 50, nullptr), 0u);
    ASSERT_TRUE(RunUntil([&] { return answer != 0; }, 10000));
    EXPECT_EQ(answer, IDOK);
    EXPECT_GE(ticksDuringBox, 4);
    EXPECT_EQ(maxDepth, 2) << "the handler is entered again inside itself";
}

TEST_F(QueueTest, QuitInsideAMessageBoxEndsTheBoxAndReachesTheOuterLoop) {
    HWND w = Make();
    int answer = 0;
    handler = [&](HWND hw, UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (msg == WM_USER) {
            answer = MessageBox(hw, "Continue?", "Tikora", MB_YESNO | MB_ICONQUESTION);
            return true;
        }
        return false;
    };
    PostMessage(w, WM_USER, 0, 0);
    QTimer::singleShot(100, [] { PostQuitMessage(3); });
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(m.wParam, WPARAM(3));
}

TEST_F(QueueTest, MessagesKeepArrivingInsideAQtDialogLoop) {
    HWND w = Make();
    int seen = 0;
    QMessageBox *box = nullptr;
    handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT *) {
        if (msg == WM_USER && ++seen == 3 && box) box->done(0);
        if (msg == WM_USER && seen < 3) PostMessage(w, WM_USER, 0, 0);
        return msg == WM_USER;
    };
    QMessageBox qbox(QMessageBox::Information, "Qt's own", "loop");
    box = &qbox;
    PostMessage(w, WM_USER, 0, 0);
    QTimer::singleShot(3000, &qbox, [&] { qbox.done(1); });  // a stalled queue fails, not hangs
    qbox.exec();  // Qt's loop, not ours: the pump serves the queue inside it
    EXPECT_EQ(seen, 3);
}

}  // namespace
