// The kit's GNOME Shell extension, which lends the desktop part the window
// list GNOME keeps to itself: what the running GNOME Shell says of it, and
// switching it on or off in the user's GNOME settings. For the program's
// command line; needs no display, only the session bus.
#pragma once

#include <string>

namespace win16::gnome {

// The extension's uuid, the name of its directory under
// share/gnome-shell/extensions.
constexpr char kExtensionUuid[] = "tikora-windows@tikora.org";

// What the session's GNOME Shell says of the extension.
enum class ShellSays {
    NoBus,      // no session bus to ask on
    NoShell,    // no GNOME Shell on the session bus
    Unknown,    // the shell does not know it: not installed when the shell started
    Enabled,    // running
    Disabled,   // known and not running
    Error,      // the shell failed to run it
    OutOfDate,  // made for other versions of GNOME Shell
};

struct ExtensionInfo {
    ShellSays state = ShellSays::NoBus;
    std::string shellVersion;     // the running shell's version, empty without a shell
    std::string error;            // the shell's reason, for Error
    bool userExtensions = true;   // false: GNOME has its users' extensions turned off
};

// Asks the session's GNOME Shell (org.gnome.Shell's extensions interface).
ExtensionInfo AskShell();

// The directory holding the extension as GNOME Shell finds it
// ($XDG_DATA_HOME, then each of $XDG_DATA_DIRS, under
// gnome-shell/extensions), empty when it is in none; `searched` gets the
// data directories looked in, in order.
std::string InstalledExtension(std::string *searched);

// Turns the extension on or off in the user's GNOME settings with
// `gnome-extensions enable|disable`, else (that tool missing, or the
// extension unknownToShell, which it refuses) through `gsettings`
// (org.gnome.shell enabled-extensions and disabled-extensions, as that tool
// changes them). A running shell follows the change by itself. False with
// *why set when neither tool is there or the change failed.
bool SwitchExtension(bool on, bool unknownToShell, std::string *why);

}  // namespace win16::gnome
