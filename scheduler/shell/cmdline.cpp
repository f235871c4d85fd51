// The program's command line: the options that answer on the terminal and
// end the program (help, version, autostart, catch-up, the GNOME Shell
// extension, the task list, its check and a task's output)
// are handled here, before the toolkit comes up, so none of them needs a
// display; without one of them the scheduler starts as always.
#include <cstring>
#include <ostream>

#include "tikora.h"

namespace {

// Kept in the same order as kOptionErrorText, because HandleCommandLine indexes that table with
// int(error); a new value needs its text at the same position, or the messages shift or the index
// runs past the table.
enum class OptionError {
    None,
    UnknownOption,
    MissingValue,
    MissingOnOff,
    BadValue,
    BadCatchUpValue,
    BadGnomeExtensionValue,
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
    "option '--catch-up' takes on or off, not '%s'",
    "option '--gnome-extension' takes on or off, not '%s'",
    "unexpected argument '%s'",
    "option '%s' cannot be combined with another one",
};

// Run is the default and means no terminal action was asked for; at most one of the others is
// chosen per command line.
enum class Action { Run, Help, Version, Autostart, CatchUp, GnomeExtension, List, Output, Check };

struct Options {
    Action action = Action::Run;
    bool on = false;    // --autostart, --catch-up, --gnome-extension: on or off
    std::string title;  // --output
    // Set only on error paths; for a bad on/off value it holds the value itself, so
    // "--catch-up=yes" reports 'yes'.
    std::string word;   // the word an error concerns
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
    "  --list              print every task with its next start, schedule, last\n"
    "                      start and outcome, soonest first\n"
    "  --output TITLE      print what the task's last run wrote (its last 64 KiB)\n"
    "  --check             report bogus task entries and commands of no known\n"
    "                      type; exit status 1 if there is any\n"
    "  --autostart on|off  start Tikora with the desktop session, or no longer\n"
    "  --catch-up on|off   start runs missed while no scheduler ran (in the last\n"
    "                      7 days, once per task) when Tikora starts, or not\n"
    "  --gnome-extension on|off\n"
    "                      turn on or off the GNOME Shell extension that shows\n"
    "                      Tikora the windows of GNOME's native programs, and\n"
    "                      say whether it works now or from the next login\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "The tasks and settings live in TIKORA.INI in the Windows directory: $WINDIR,\n"
    "else $XDG_CONFIG_HOME/tikora (~/.config/tikora). --list and --check only read\n"
    "it and may run beside a running scheduler. The last runs and their output are\n"
    "kept in $XDG_STATE_HOME/tikora (~/.local/state/tikora), in a directory of each\n"
    "task file.\n";

// The first action wins: any later one fails, even the same option given twice, so "--list --list"
// reports the second '--list'.
OptionError SetAction(Options *options, Action action, const char *word) {
    if (options->action != Action::Run) {
        options->word = word;
        return OptionError::SecondAction;
    }
    options->action = action;
    return OptionError::None;
}

// Walks argv from index 1 and stops at the first error; a value-taking option moves i past its
// value, so that value is never read as an option of its own.
OptionError Parse(int argc, char **argv, Options *options) {
    for (int i = 1; i < argc; ++i) {
        const char *word = argv[i];
        std::string arg = word;
        bool toolkit = false;
        // A toolkit option is skipped so the scheduler still starts with it; one that takes a
        // value swallows the next word, and "-display" as the last word is a MissingValue error.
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
        } else if (arg == "--output" || arg.rfind("--output=", 0) == 0) {
            if (arg == "--output") {
                if (i + 1 >= argc) {
                    options->word = word;
                    return OptionError::MissingValue;
                }
                options->title = argv[++i];
            } else {
                options->title = arg.substr(std::strlen("--output="));
            }
            error = SetAction(options, Action::Output, word);
        } else if (std::string name = arg.substr(0, arg.find('='));
                   name == "--autostart" || name == "--catch-up" || name == "--gnome-extension") {
            std::string value;
            if (arg == name) {
                if (i + 1 >= argc) {
                    options->word = word;
                    return OptionError::MissingOnOff;
                }
                value = argv[++i];
            } else {
                // "--catch-up=" gives an empty value, which then fails as BadCatchUpValue with an
                // empty word.
                value = arg.substr(name.size() + 1);
            }
            // Each option with its action and its complaint about a value.
            const struct {
                const char *name;
                Action action;
                OptionError badValue;
            } kOnOff[] = {
                {"--autostart", Action::Autostart, OptionError::BadValue},
                {"--catch-up", Action::CatchUp, OptionError::BadCatchUpValue},
                {"--gnome-extension", Action::GnomeExtension, OptionError::BadGnomeExtensionValue},
            };
            // The search always stops inside the table, because name matched one of its three
            // names in the condition above.
            const auto *option = &kOnOff[0];
            while (name != option->name) ++option;
            // Matched exactly: "ON" or "On" is a bad value.
            if (value != "on" && value != "off") {
                options->word = value;
                return option->badValue;
            }
            error = SetAction(options, option->action, word);
            // Set even when SetAction failed; the error check below returns before on is used.
            options->on = value == "on";
        } else {
            options->word = word;
            // A lone "-" or any word not starting with '-' is an unexpected argument; "-x" is an
            // unknown option.
            return arg.size() > 1 && arg[0] == '-' ? OptionError::UnknownOption
                                                   : OptionError::UnexpectedArgument;
        }
        if (error != OptionError::None) return error;
    }
    return OptionError::None;
}

}  // namespace

// Returns false only when the scheduler should start, leaving *status untouched; otherwise the
// caller ends with *status: 2 for a command-line error, else what the action returned.
bool HandleCommandLine(int argc, char **argv, std::ostream &out, std::ostream &err, int *status) {
    Options options;
    OptionError error = Parse(argc, argv, &options);
    if (error != OptionError::None) {
        // Index 0, the empty text, is never used, because None does not reach this point.
        err << "tikora: " << FormatText(kOptionErrorText[int(error)], options.word.c_str()) << "\n"
            << "Try 'tikora --help' for more information.\n";
        *status = 2;
        return true;
    }
    switch (options.action) {
    // Returns before the flush below: nothing has been written for a plain start.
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
        *status = SetAutostart(options.on, out, err);
        break;
    case Action::CatchUp:
        *status = SetCatchUp(options.on, out, err);
        break;
    case Action::GnomeExtension:
        *status = SetGnomeExtension(options.on, out, err);
        break;
    case Action::Output:
        *status = ShowOutput(options.title, out, err);
        break;
    case Action::List:
        *status = ListTasks(out, err, SchedulerTime());
        break;
    case Action::Check:
        *status = CheckTasks(out, err);
        break;
    }
    // Only out is flushed, after every action that answers on the terminal; err is left as it is.
    out.flush();
    return true;
}
