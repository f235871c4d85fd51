// The scheduler's help: the file is chosen once, at window creation, and
// the help engine does the rest.

#include <filesystem>
#include <system_error>

#include "tikora.h"
#include "win16/help.h"

namespace {

constexpr const char *kHelp31 = "TIKORA31.HLP";
constexpr const char *kHelp30 = "TIKORA30.HLP";

// The directory this program runs from; empty if it cannot be told.
std::string ProgramDirectory() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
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

std::string LocateHelpFile(const char *name, const std::string &programDir) {
    OFSTRUCT of{};
    if (OpenFile(name, &of, OF_EXIST) != HFILE_ERROR) return name;
    // An installed program lies in <prefix>/bin and its data in
    // <prefix>/share/tikora.
    if (programDir.empty()) return {};
    std::filesystem::path shared =
        std::filesystem::path(programDir).parent_path() / "share" / "tikora" / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(shared, error)) return {};
    return shared.string();
}

void ChooseHelpFile(HWND main) {
    const std::string programDir = ProgramDirectory();
    std::string help31 = IsWin31 ? LocateHelpFile(kHelp31, programDir) : std::string();
    std::string help30 = help31.empty() ? LocateHelpFile(kHelp30, programDir) : std::string();
    // The 3.0 edition describes only what runs there, so a 3.1 file is of
    // no use on 3.0 even when it is installed.
    if (!help31.empty()) {
        HelpFileName = help31;
    } else if (!help30.empty()) {
        HelpFileName = help30;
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
