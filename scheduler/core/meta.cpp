// Meta tasks: a title that begins with "#" names a built-in action, and the
// command carries its argument.
#include "tikora.h"
#include "win16/ascii.h"

namespace {

enum MetaCode : int16_t {
    META_PRINT_LOG,
    META_PURGE_LOG,
    META_MESSAGE,
    META_CHANGE_PAPER,
    META_RESTART_WINDOWS,
    META_LOG_ENTRY,
    META_COUNT,
};

}  // namespace

// Indexed by MetaCode, so its order must match the enum's; the empty string at index META_COUNT
// ends the search.
const char *const MetaKeywords[] = {"#print_log",        "#purge_log", "#message", "#change_paper",
                                    "#restart_windows", "#log_entry", ""};

// Gives -1 for a title not starting with '#', the matching code otherwise, or META_COUNT when no
// keyword matches: "#message" yields 2, "#nope" yields 6.
int16_t FindMetaKeyword(const char *text) {
    if (text[0] != '#') return -1;
    int16_t code = 0;
    while (*MetaKeywords[code] && !win16::EqualFolded(MetaKeywords[code], text)) ++code;
    return code;
}

void RunMetaTask(HWND owner, const Task &task) {
    const char *title = task.title.c_str();
    // Both -1 and META_COUNT fall to the default case, which reports the title as a bad meta task.
    switch (FindMetaKeyword(title)) {
    case META_PURGE_LOG:
        DeleteLogFile();
        break;
    case META_MESSAGE:
        // The command text is the box's message; MessageBox returns only once the user closes the
        // box, so the log note follows that.
        MessageBox(owner, task.command.c_str(), kAppName, MB_OK | MB_ICONINFORMATION);
        if (Logging) AppendLog("Just did a meta task message box.");
        break;
    case META_LOG_ENTRY:
        // Written whether or not Logging is set, unlike the notes of the other cases.
        AppendLog(std::string(task.command));
        break;
    case META_CHANGE_PAPER:
        // Without SPIF_UPDATEINIFILE: the new wallpaper is not remembered.
        if (SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char *>(task.command.c_str()),
                                 SPIF_SENDWININICHANGE)) {
            if (Logging) AppendLog(FormatText("Wallpaper changed to %s.", task.command.c_str()));
        } else {
            ReportError(FormatText("Couldn't change wallpaper to %s.", task.command.c_str()),
                        MB_ICONEXCLAMATION);
        }
        break;
    case META_RESTART_WINDOWS:
        if (Logging) AppendLog("Restarting Windows...");
        // A refusal returns and nothing more is done; the entry stays.
        ExitWindows(EW_RESTARTWINDOWS, 0);
        break;
    case META_PRINT_LOG:
        PrintLogOnDefaultPrinter(owner);
        break;
    default:
        ReportError(FormatText("%s: Bad meta task.", title), MB_ICONEXCLAMATION);
        break;
    }
}
