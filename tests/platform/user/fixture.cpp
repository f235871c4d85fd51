/*
 * Gives each test a fresh temporary Windows directory and an initialised win16 application, and
 * registers a window class whose procedure logs every message into the shared received list before
 * the test's handler or DefWindowProc answers it. Because received and handler are globals, SetUp
 * resets them and TearDown destroys the test's windows and empties the queue, so nothing carries
 * into the next test. RunUntil pumps messages with a 10 ms timer so GetMessage never blocks past
 * the deadline.
 */
#include "fixture.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <filesystem>

#include "user/qt.h"
#include "win16/testing.h"

namespace usertest {

std::vector<Received> received;
Handler handler;

namespace {

LRESULT RecorderProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Logged before any answer, so messages the handler consumes still show up in received.
    received.push_back(Received{w, msg, wParam, lParam});
    LRESULT answer = 0;
    if (handler && handler(w, msg, wParam, lParam, &answer)) return answer;
    return DefWindowProc(w, msg, wParam, lParam);
}

char programName[] = "user_test";
char *programArgv[] = {programName, nullptr};

}  // namespace

void UserTest::SetUp() {
    windir_.emplace("user-test");
    windowsDir = windir_->path();
    win16::InitApplication(1, programArgv);
    WNDCLASS wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = "Recorder";
    RegisterClass(&wc);  // only the first test registers it; later calls fail harmlessly
    received.clear();
    // Both are globals and may still hold the previous test's state.
    handler = nullptr;
    win16::SetMessageBoxHook(nullptr);
}

void UserTest::TearDown() {
    handler = nullptr;
    std::vector<HWND> left;
    EnumWindows([](HWND w, LPARAM p) {
        if (!win16::IsForeignWindow(w)) reinterpret_cast<std::vector<HWND> *>(p)->push_back(w);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&left));
    for (HWND w : left) DestroyWindow(w);
    // Drain whatever the test left in the queue, the quit message too.
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    win16::SetMessageBoxHook(nullptr);
    windir_.reset();
}

HWND UserTest::Make(DWORD style, HWND owner, const char *caption) {
    return CreateWindow("Recorder", caption, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        owner, nullptr, win16::OwnInstance(), nullptr);
}

// A null w matches every window, so Of(WM_SIZE) returns the sizes sent to all recorded windows.
std::vector<Received> UserTest::Of(UINT message, HWND w) const {
    std::vector<Received> out;
    for (const Received &r : received)
        if (r.message == message && (!w || r.window == w)) out.push_back(r);
    return out;
}

bool RunUntil(const std::function<bool()> &done, int ms) {
    QElapsedTimer clock;
    clock.start();
    UINT tick = SetTimer(nullptr, 0, 10, nullptr);  // wakes the loop to look at the clock
    MSG m;
    while (!done() && clock.elapsed() < ms) {
        if (!GetMessage(&m, nullptr, 0, 0)) {
            // GetMessage returned 0 because it removed WM_QUIT, so the message is posted again
            // with the same exit code.
            PostQuitMessage(int(m.wParam));
            break;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    KillTimer(nullptr, tick);
    // Checked again so a condition met by the last dispatched message counts even after the time
    // ran out.
    return done();
}

}  // namespace usertest
