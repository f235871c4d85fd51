// wbsrv-host's command line: what to run, which logs to cycle and how to
// signal the server. Errors come back as one code and the word they concern.
#pragma once

#include <string>
#include <vector>

namespace wbsrv_host {

struct HostOptions {
    std::string title;                  // window title; begins with "wbsrv"
    std::string accessLog;              // absolute path, empty when not named
    std::string errorLog;               // absolute path, empty when not named
    int keep = 30;                      // numbered old logs kept: .001 .. .NNN
    int reopenSignal = 0;               // sent after a cycle (default USR1)
    int stopSignal = 0;                 // sent on WM_CLOSE (default QUIT)
    int stopTimeoutMs = 10000;          // wait before TERM, and before KILL
    std::vector<std::string> command;  // the server's argv, [0] its program
    bool help = false;                  // --help: show the usage text only
};

enum class OptionError {
    None,
    UnknownOption,
    MissingValue,
    EmptyFileName,
    BadSignal,
    BadKeep,
    BadTimeout,
    NoSeparator,
    NoCommand,
    BadTitle,
};

struct ParsedOptions {
    OptionError error = OptionError::None;
    std::string subject;  // the option or word the error is about
    HostOptions options;  // valid only when error is None
};

ParsedOptions ParseHostOptions(const std::vector<std::string> &args);

// The one-line message for an error about subject (without the program name).
std::string OptionErrorMessage(OptionError error, const std::string &subject);

// The usage text (--help), ending in a line break.
const char *UsageText();

// "USR1" for SIGUSR1; the number as text for a signal without a name here.
std::string SignalName(int signal);

}  // namespace wbsrv_host
