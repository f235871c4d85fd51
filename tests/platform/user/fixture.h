// What the USER tests share: the toolkit brought up headless, a private
// Windows directory per test, a window class that records its messages, and
// a message loop that runs until something has happened.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tempdir.h"
#include "win16/testing.h"
#include "win16/user.h"

namespace usertest {

// One message a recorded window received.
struct Received {
    HWND window;    // who got it
    UINT message;   // what
    WPARAM wParam;  // first parameter
    LPARAM lParam;  // second parameter
};

// Answers a message instead of DefWindowProc when it returns true.
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT *)>;

class UserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A window of the recording class ("Recorder").
    HWND Make(DWORD style = WS_OVERLAPPEDWINDOW, HWND owner = nullptr, const char *caption = "Tikora");
    // Messages of one kind that a window received, in order.
    std::vector<Received> Of(UINT message, HWND w = nullptr) const;

    std::string windowsDir;  // this test's WINDIR
    std::optional<testsupport::TempWindowsDir> windir_;  // owns it
};

// Every message the recording class saw since the test began.
extern std::vector<Received> received;
// The test's own answers; empty means DefWindowProc for everything.
extern Handler handler;

// Runs the program's loop (GetMessage, DispatchMessage) until done() or ms
// milliseconds have passed; answers done().
bool RunUntil(const std::function<bool()> &done, int ms = 5000);

}  // namespace usertest
