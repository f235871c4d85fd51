// The program's command line: the options that answer on the terminal and
// end the program (help, version, autostart, the task list and its check)
// are handled here, before the toolkit comes up, so none of them needs a
// display; without one of them the scheduler starts as always.
#include <cstring>
#include <ostream>

#include "tikora.h"

namespace {

enum class OptionError {
    None,
    UnknownOption,
    MissingValue,
    MissingOnOff,
    BadValue,
    UnexpectedArgument,
    SecondAction,
};

// Indexed by OptionError; %s is the word of the command line concerned.
const char *const kOptionErrorText[] = {
    "",
    "unknown option '%s'",
    "option '%s' needs a value",
    "option '%s' needs a value: on or off",
    "option '--autostart' takes on or off, not '%s'",
    "unexpected argument '%s'",
    "option '%s' cannot be combined with another one",
};

enum class Action { Run, Help, Version, Autostart, List, Check };

struct Options {
    Action action = Action::Run;
    bool autostartOn = false;
    std::string word;  // the word an error concerns
};

// Options of the toolkit itself, left to it: a session manager restarts the
// program with -session, and -display picks an X display. The flag says
// whether the option takes the next word as its value.
const std::pair<const char *, bool> kToolkitOptions[] = {
    {"-session", true},   {"-display", true},    {"-platform", true},      {"-style", true},
    {"-stylesheet", true}, {"-geometry", true},  {"-name", true},          {"-title", true},
    {"-qwindowgeometry", true}, {"-qwindowtitle", true}, {"-platformtheme", true}, {"-reverse", false},
};

const char kHelp[] =
    "Usage: tikora [OPTION]\n"
    "Tikora starts programs at the times, days and months you set. It lives as an\n"
    "icon on the desktop; without an option it starts the scheduler.\n"
    "\n"
    "  --list              print every task with its schedule and next start,\n"
    "                      soonest first\n"
    "  --check             report bogus task entries and commands of no known\n"
    "                      type; exit status 1 if there is any\n"
    "  --autostart on|off  start Tikora with the desktop session, or no longer\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "The tasks and settings live in TIKORA.INI in the Windows directory: $WINDIR,\n"
    "else $XDG_CONFIG_HOME/tikora (~/.config/tikora). --list and --check only read\n"
    "it and may run beside a running scheduler.\n";

OptionError SetAction(Options *options, Action action, const char *word) {
    if (options->action != Action::Run) {
        options->word = word;
        return OptionError::SecondAction;
    }
    options->action = action;
    return OptionError::None;
}

OptionError Parse(int argc, char **argv, Options *options) {
    for (int i = 1; i < argc; ++i) {
        const char *word = argv[i];
        std::string arg = word;
        bool toolkit = false;
        for (auto [name, takesValue] : kToolkitOptions) {
            if (arg != name) continue;
            toolkit = true;
            if (takesValue && ++i >= argc) {
                options->word = word;
                return OptionError::MissingValue;
            }
        }
        if (toolkit) continue;
        OptionError error = OptionError::None;
        if (arg == "-h" || arg == "--help") {
            error = SetAction(options, Action::Help, word);
        } else if (arg == "--version") {
            error = SetAction(options, Action::Version, word);
        } else if (arg == "--list") {
            error = SetAction(options, Action::List, word);
        } else if (arg == "--check") {
            error = SetAction(options, Action::Check, word);
        } else if (arg == "--autostart" || arg.rfind("--autostart=", 0) == 0) {
            std::string value;
            if (arg == "--autostart") {
                if (i + 1 >= argc) {
                    options->word = word;
                    return OptionError::MissingOnOff;
                }
                value = argv[++i];
            } else {
                value = arg.substr(std::strlen("--autostart="));
            }
            if (value != "on" && value != "off") {
                options->word = value;
                return OptionError::BadValue;
            }
            error = SetAction(options, Action::Autostart, word);
            options->autostartOn = value == "on";
        } else {
            options->word = word;
            return arg.size() > 1 && arg[0] == '-' ? OptionError::UnknownOption
                                                   : OptionError::UnexpectedArgument;
        }
        if (error != OptionError::None) return error;
    }
    return OptionError::None;
}

}  // namespace

bool HandleCommandLine(int argc, char **argv, std::ostream &out, std::ostream &err, int *status) {
    Options options;
    OptionError error = Parse(argc, argv, &options);
    if (error != OptionError::None) {
        err << "tikora: " << FormatText(kOptionErrorText[int(error)], options.word.c_str()) << "\n"
            << "Try 'tikora --help' for more information.\n";
        *status = 2;
        return true;
    }
    switch (options.action) {
    case Action::Run:
        return false;
    case Action::Help:
        out << kHelp;
        *status = 0;
        break;
    case Action::Version:
        out << kAppName << " " << TIKORA_VERSION << "\n";
        *status = 0;
        break;
    case Action::Autostart:
        *status = SetAutostart(options.autostartOn, out, err);
        break;
    case Action::List:
        *status = ListTasks(out, err, SchedulerTime());
        break;
    case Action::Check:
        *status = CheckTasks(out, err);
        break;
    }
    out.flush();
    return true;
}
