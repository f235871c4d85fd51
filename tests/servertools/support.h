// Helpers the server-tool tests share: running the built tools with a fixed
// argv[0], starting stand-in servers, and reading what they received.
#pragma once

#include "tempdir.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace servertools_test {

// A finished run of a program.
struct RunResult {
    int status = -1;   // exit status (0..255), -1 if it did not exit normally
    std::string out;   // everything written to standard output
    std::string err;   // everything written to standard error
};

// Runs path with argv[0] = argv0 and the given arguments, standard streams
// captured into files under dir; with noDisplay the child gets no DISPLAY.
RunResult RunTool(const std::string &path, const std::string &argv0, const std::vector<std::string> &args,
              const std::filesystem::path &dir, bool noDisplay = false);

// As RunTool, with DISPLAY naming a display no server answers (":9999").
RunResult RunWithUnreachableDisplay(const std::string &path, const std::string &argv0,
                                    const std::vector<std::string> &args, const std::filesystem::path &dir);

// Starts a program in the background; its pid, or -1.
pid_t Spawn(const std::vector<std::string> &argv);

// One row of a table of cases: its fields ('|' apart, blanks trimmed) and
// the line as written, for the message when it has the wrong number of fields.
struct TableRow {
    std::vector<std::string> fields;  // the fields in order
    std::string line;                 // the row as written
};
// The rows of a table of cases; blank lines and '#' comments are skipped.
std::vector<TableRow> ReadTable(const std::filesystem::path &file);
// Waits for a process to end; false when it is still running after the timeout.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout, int *status = nullptr);

std::string ReadFile(const std::filesystem::path &path);
std::vector<std::string> SplitWords(const std::string &text);

// A stand-in Web server on the test's display.
class StandIn {
public:
    // Starts it with this title, logging to dir/<name>.log; waits for "ready".
    StandIn(const std::string &title, const std::filesystem::path &dir, const std::string &name,
            const std::filesystem::path &logdir = {});
    ~StandIn();
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    uint32_t window() const { return window_; }  // its X window, 0 if not found
    // Lines "msg wParam lParam" it has logged so far.
    std::vector<std::string> Lines() const;
    // Everything it received before now: a marker message is posted and
    // waited for, and the lines before it are answered.
    std::vector<std::string> Received();
    // True once the process has ended (waits up to the timeout).
    bool Ended(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;        // the stand-in process
    bool ready_ = false;    // it said "ready"
    bool reaped_ = false;   // its end has been collected
    uint32_t window_ = 0;   // its window
    std::filesystem::path log_;  // its message log
    int markers_ = 0;       // markers posted so far
};

// wbsrv-host (or a program that execs it, such as setpriv) running in the
// background, its standard output and error in files under dir.
class Host {
public:
    Host(const std::vector<std::string> &argv, const std::filesystem::path &dir);
    ~Host();  // stops it (TERM, then KILL) if it still runs
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    pid_t pid() const { return pid_; }
    // Its window with this title once it is on the display; 0 after the timeout.
    uint32_t WaitForWindow(const std::string &title, std::chrono::milliseconds timeout);
    // True while a window of this process is on the display.
    bool HasWindow() const;
    // Waits until standard error holds text count times; false after the timeout.
    bool WaitForText(const std::string &text, std::chrono::milliseconds timeout, int count = 1);
    // Standard error with each line's leading time stamp replaced by "T".
    std::string Err() const;
    // Its exit status (0..255) once it has ended; -1 after the timeout or when
    // it did not exit normally.
    int WaitForStatus(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::filesystem::path err_;
};

// Lines with their leading "YYYY-MM-DD HH:MM:SS" time stamp replaced by "T".
std::string Unstamped(const std::string &text);
// The display's top-level windows, one "0xID 'title' owner PID" line each
// (for messages when a window was not found).
std::string DescribeWindows();
// Occurrences of text in haystack.
int Count(const std::string &haystack, const std::string &text);
// Polls until condition() holds; false after the timeout.
bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout);

using testsupport::TempWindowsDir;

// The line a stand-in logs for a message.
std::string MessageLine(unsigned msg, unsigned wParam, int lParam);

}  // namespace servertools_test
