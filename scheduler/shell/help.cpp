// The scheduler's help: the file is chosen once, at window creation, and
// the help engine does the rest.

#include "tikora.h"
#include "win16/help.h"

namespace {

constexpr const char *kHelp31 = "TIKORA31.HLP";
constexpr const char *kHelp30 = "TIKORA30.HLP";

bool Installed(const char *name) {
    OFSTRUCT of{};
    return OpenFile(name, &of, OF_EXIST) != HFILE_ERROR;
}

// The topic keyword of a topic command; null for any other id.
const char *KeywordOf(UINT id) {
    switch (id) {
    case IDM_HELP_ADDING: return "Adding tasks";
    case IDM_HELP_META: return "Meta tasks";
    case IDM_HELP_OPTIONS: return "Options";
    case IDM_HELP_LOGGING: return "Logging";
    default: return nullptr;
    }
}

}  // namespace

void ChooseHelpFile(HWND main) {
    // The 3.0 edition describes only what runs there, so a 3.1 file is of
    // no use on 3.0 even when it is installed.
    if (IsWin31 && Installed(kHelp31)) {
        HelpFileName = kHelp31;
    } else if (Installed(kHelp30)) {
        HelpFileName = kHelp30;
    } else {
        HelpFileName.clear();
        MessageBox(main, "No usable help available for you. Sorry.", kAppName, MB_ICONEXCLAMATION);
    }
}

void ShowHelp(HWND main, UINT id, const std::string &helpFile) {
    if (id == IDM_HELP) {
        WinHelp(main, helpFile.c_str(), HELP_INDEX, 0);
    } else if (id == IDM_HELPONHELP) {
        WinHelp(main, nullptr, HELP_HELPONHELP, 0);
    } else if (const char *key = KeywordOf(id)) {
        WinHelp(main, helpFile.c_str(), HELP_KEY, reinterpret_cast<UINT_PTR>(key));
    }
}

void EndHelp(HWND main) {
    // Named after the 3.1 edition whichever was chosen: the engine lets go
    // of this program's help either way.
    WinHelp(main, kHelp31, HELP_QUIT, 0);
}
