/*
 * Parses wbsrv-host's command line into HostOptions: long options, each taking a value as "--name
 * VALUE" or "--name=VALUE", then "--" and the server command. Any error returns at once as a
 * ParsedOptions carrying an OptionError and the offending word. OptionErrorMessage indexes
 * kErrorText by the error's value, so the table's order must follow the enum's. The kSignals table
 * serves both parsing signal names and printing them back.
 */
#include "options.h"

#include <signal.h>

#include <cctype>
#include <filesystem>

namespace wbsrv_host {
namespace {

// Keeps NumberedName's suffixes at three digits.
constexpr int kMaxKeep = 999;              // the numbers have three digits
// Milliseconds, so the limit is 86400 seconds.
constexpr long kMaxTimeoutMs = 86400000;  // a day

struct NamedSignal {
    const char *name;
    int number;
};
// Both ParseSignal and SignalName search this table, taking the first match.
constexpr NamedSignal kSignals[] = {
    {"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT}, {"USR1", SIGUSR1},  {"USR2", SIGUSR2},
    {"ALRM", SIGALRM}, {"TERM", SIGTERM}, {"WINCH", SIGWINCH}, {"KILL", SIGKILL},
};

// Indexed by int(OptionError); each entry holds at most one "%s" for the subject.
constexpr const char *kErrorText[] = {
    "",                                                         // None
    "unknown option '%s'",                                      // UnknownOption
    "option '%s' needs a value",                                // MissingValue
    "option '%s' needs a file name",                            // EmptyFileName
    "'%s' is not a signal name (one of HUP INT QUIT USR1 USR2 ALRM TERM WINCH KILL)",  // BadSignal
    "--keep needs a whole number from 1 to 999, not '%s'",      // BadKeep
    "--stop-timeout needs a number of seconds from 0 to 86400, not '%s'",  // BadTimeout
    "the server command must follow '--' (found '%s')",         // NoSeparator
    "no server command after '--'",                             // NoCommand
    "the title must begin with \"wbsrv\", or rollfile and haltweb cannot find it: '%s'",  // BadTitle
};

// Works on its own copy and leaves the caller's string alone.
std::string Upper(std::string s) {
    for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Case does not matter and a "SIG" prefix is optional: "sigusr1" becomes "USR1", which maps to
// SIGUSR1. 0 means the name is not listed.
int ParseSignal(const std::string &text) {
    std::string name = Upper(text);
    if (name.rfind("SIG", 0) == 0) name.erase(0, 3);
    for (const NamedSignal &s : kSignals)
        if (name == s.name) return s.number;
    return 0;
}

// At most three digits, so n cannot overflow; "0" and "000" fail the range check, while "030"
// gives 30.
bool ParseKeep(const std::string &text, int *keep) {
    if (text.empty() || text.size() > 3) return false;
    int n = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > kMaxKeep) return false;
    *keep = n;
    return true;
}

// Seconds as digits with up to three decimals: "10", "0.5".
bool ParseTimeout(const std::string &text, int *ms) {
    // The digits are read as milliseconds by padding the fraction to three places: "0.5" gives "0"
    // + "5" + "00", so 500; "10" gives 10000. "1." and ".5" are rejected. Six whole digits keep
    // the value within a long before the limit check, so "86400.001" gives 86400001 and is
    // refused.
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (whole.empty() || whole.size() > 6 || fraction.size() > 3) return false;
    if (dot != std::string::npos && fraction.empty()) return false;
    long value = 0;
    for (char c : whole + fraction + std::string(3 - fraction.size(), '0')) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    if (value > kMaxTimeoutMs) return false;
    *ms = int(value);
    return true;
}

// Makes the path absolute and resolves "." and ".." by text alone; on error the path is returned
// as given.
std::string Absolute(const std::string &path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

}  // namespace

// Only the two signal defaults are set here; every other field keeps HostOptions' own initial
// value.
ParsedOptions ParseHostOptions(const std::vector<std::string> &args) {
    ParsedOptions result;
    HostOptions &o = result.options;
    o.reopenSignal = SIGUSR1;
    o.stopSignal = SIGQUIT;
    // Returns a copy of result with the error filled in, so each failure ends the parse.
    auto fail = [&](OptionError e, const std::string &subject) {
        result.error = e;
        result.subject = subject;
        return result;
    };
    bool separator = false;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Consumes "--" so that i points at the server command when the loop ends.
        if (arg == "--") {
            separator = true;
            ++i;
            break;
        }
        // Help wins at once, and the rest of the line goes unchecked.
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            return result;
        }
        // A word that is no option: the command without its "--" before it.
        if (arg.rfind("--", 0) != 0)
            return fail(arg.rfind('-', 0) == 0 ? OptionError::UnknownOption : OptionError::NoSeparator, arg);
        // --name VALUE or --name=VALUE
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        static const char *const kTakesValue[] = {"--title", "--access-log", "--error-log", "--keep",
                                                  "--reopen-signal", "--stop-signal", "--stop-timeout"};
        bool known = false;
        // Every known option takes a value, so an unlisted name, with or without "=", is unknown.
        for (const char *k : kTakesValue) known = known || name == k;
        if (!known) return fail(OptionError::UnknownOption, name);
        if (!inlineValue) {
            // The next word is taken as the value whatever it looks like, "--" included.
            if (i + 1 >= args.size()) return fail(OptionError::MissingValue, name);
            value = args[++i];
        }
        if (name == "--title") {
            if (value.rfind("wbsrv", 0) != 0) return fail(OptionError::BadTitle, value);
            o.title = value;
        } else if (name == "--access-log" || name == "--error-log") {
            if (value.empty()) return fail(OptionError::EmptyFileName, name);
            (name == "--access-log" ? o.accessLog : o.errorLog) = Absolute(value);
        } else if (name == "--keep") {
            if (!ParseKeep(value, &o.keep)) return fail(OptionError::BadKeep, value);
        } else if (name == "--reopen-signal" || name == "--stop-signal") {
            int s = ParseSignal(value);
            if (s == 0) return fail(OptionError::BadSignal, value);
            (name == "--reopen-signal" ? o.reopenSignal : o.stopSignal) = s;
        } else if (!ParseTimeout(value, &o.stopTimeoutMs)) {
            return fail(OptionError::BadTimeout, value);
        }
    }
    // Fails both when no "--" was seen and when nothing follows it.
    if (!separator || i >= args.size()) return fail(OptionError::NoCommand, "");
    o.command.assign(args.begin() + long(i), args.end());
    if (o.command[0].empty()) return fail(OptionError::NoCommand, "");
    // "/usr/sbin/httpd" gives the title "wbsrv httpd".
    if (o.title.empty()) o.title = "wbsrv " + std::filesystem::path(o.command[0]).filename().string();
    return result;
}

// Only the first "%s" is replaced; None's empty text gives an empty message.
std::string OptionErrorMessage(OptionError error, const std::string &subject) {
    std::string text = kErrorText[int(error)];
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, subject);
    return text;
}

const char *UsageText() {
    return "usage: wbsrv-host [OPTION]... -- SERVER-COMMAND [ARGUMENT]...\n"
           "Runs a Web server in the foreground as a child and gives it a window titled\n"
           "\"wbsrv ...\", so that rollfile cycles its logs and haltweb stops it.\n"
           "\n"
           "  --title TEXT            window title, beginning with \"wbsrv\"\n"
           "                          (default: \"wbsrv \" and the server's program name)\n"
           "  --access-log FILE       the log that rollfile -a cycles\n"
           "  --error-log FILE        the log that rollfile -e cycles\n"
           "  --keep N                old logs kept, FILE.001 to FILE.NNN (1-999, default 30)\n"
           "  --reopen-signal SIG     makes the server reopen its logs (default USR1)\n"
           "  --stop-signal SIG       asks the server to stop (default QUIT)\n"
           "  --stop-timeout SECONDS  wait before TERM, and again before KILL (default 10)\n"
           "  -h, --help              show this text\n"
           "\n"
           "A cycle renames FILE to FILE.001, an earlier FILE.001 to FILE.002 and so\n"
           "forth; the oldest beyond --keep is deleted. Signal names: HUP INT QUIT USR1\n"
           "USR2 ALRM TERM WINCH KILL. The exit status is the server's (128 + the signal\n"
           "when a signal ended it), 2 for a wrong command line.\n";
}

// Any signal not in the table is written as its number in decimal.
std::string SignalName(int signal) {
    for (const NamedSignal &s : kSignals)
        if (s.number == signal) return s.name;
    return std::to_string(signal);
}

}  // namespace wbsrv_host
