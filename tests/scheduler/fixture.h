// A scheduler under test: its own Windows directory, fresh program-wide
// state, message boxes answered and recorded, and a clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tempdir.h"
#include "tikora.h"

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
