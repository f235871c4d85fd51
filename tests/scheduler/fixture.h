// A scheduler under test: its own Windows directory, fresh program-wide
// state, message boxes answered and recorded, and a clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tempdir.h"
#include "tikora.h"
#include "win16/testing.h"

struct Box {
    std::string text;     // the message
    std::string caption;  // the caption
    UINT style;           // MB_* bits
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Local time (the tests run in UTC) that the scheduler sees from now on.
    void SetTime(int year, int month, int day, int hour, int minute, int second = 0);

    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    void WriteFile(const std::string &name, const std::string &text) const;
    std::string ReadFile(const std::string &name) const;  // "" when missing
    // The log's entries without their time texts, in order.
    std::vector<std::string> LogMessages() const;

    std::vector<Box> boxes;     // every message box shown, in order
    int answer = IDOK;          // what the next boxes answer
    std::time_t now = 0;        // the scheduler's clock
    std::string dir_;           // the Windows directory
    std::optional<testsupport::TempWindowsDir> windir_;  // owns it
};

// A scheduler with its main window, made as WinMain makes it, and dialogs
// run on it with an action that acts as the user inside them.
class MainWindowTest : public SchedulerTest {
protected:
    void TearDown() override;

    // Writes TIKORA.INI and creates the main window.
    void Start(const std::string &ini = "");
    // Runs open() (which opens a modal dialog) with action acting inside the
    // dialog once it is shown. The action must end the dialog unless mustEnd
    // is false; a dialog left running is ended. False: no dialog was shown.
    bool WithDialog(const std::function<void(HWND)> &action, const std::function<void()> &open,
                    bool mustEnd = true);
    // DialogBoxParam on the main window with the procedure made callable.
    int RunDialog(LPCSTR name, DLGPROC procedure, LPARAM param = 0);
    // A value of [Options] in TIKORA.INI, "<none>" when missing.
    std::string Option(const char *key) const;
    // The text of a dialog's control.
    static std::string ItemText(HWND dialog, int id);

    HINSTANCE instance = reinterpret_cast<HINSTANCE>(0x5000);
    HWND w = nullptr;  // the main window
};
