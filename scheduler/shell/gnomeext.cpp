// `tikora --gnome-extension on|off`: the kit's GNOME Shell extension, which
// lends Tikora GNOME's window list, switched on or off for the user, and
// told plainly when it works: at once, at the next login (GNOME Shell takes
// in extensions installed while it runs only then), or not at all.
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "tikora.h"
#include "win16/gnome.h"

namespace {

namespace gnome = win16::gnome;
using gnome::ShellSays;

// How long the running shell may take to follow the settings.
constexpr auto kShellFollows = std::chrono::seconds(5);

// The extension by name, to begin a sentence or (`inside`) within one.
std::string Named(bool inside = false) {
    return std::string(inside ? "the" : "The") + " GNOME Shell extension " + gnome::kExtensionUuid;
}

// Asks the shell until it no longer says `unsettled`, or patience ends.
gnome::ExtensionInfo AfterSwitch(ShellSays unsettled) {
    auto end = std::chrono::steady_clock::now() + kShellFollows;
    gnome::ExtensionInfo info = gnome::AskShell();
    while (info.state == unsettled && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        info = gnome::AskShell();
    }
    return info;
}

int On(const gnome::ExtensionInfo &before, std::ostream &out, std::ostream &err) {
    if (before.state == ShellSays::OutOfDate) {
        err << "tikora: " << Named(true) << " is not made for GNOME Shell " << before.shellVersion
            << ": install a Tikora built for this GNOME.\n";
        return 1;
    }
    std::string why;
    if (!gnome::SwitchExtension(true, before.state == ShellSays::Unknown, &why)) {
        err << "tikora: cannot turn the GNOME Shell extension on: " << why << ".\n";
        return 1;
    }
    if (before.state == ShellSays::NoShell) {
        out << "GNOME Shell does not run in this session: " << gnome::kExtensionUuid
            << " is on from your next GNOME login.\n";
        return 0;
    }
    if (before.state == ShellSays::Unknown) {
        out << Named() << " is on from your next login: it was installed after this GNOME session began, "
            << "and GNOME Shell takes in new extensions only at login. Log out and back in.\n";
        return 0;
    }
    if (!before.userExtensions) {
        err << "tikora: " << Named(true) << " is set on, but GNOME has its users' extensions turned off: "
            << "turn them on in the Extensions app, or with "
            << "'gsettings set org.gnome.shell disable-user-extensions false'.\n";
        return 1;
    }
    gnome::ExtensionInfo after = AfterSwitch(ShellSays::Disabled);
    switch (after.state) {
    case ShellSays::Enabled:
        out << Named() << (before.state == ShellSays::Enabled ? " was already on" : " is on")
            << ": Tikora sees every window on GNOME, native programs' too.\n";
        return 0;
    case ShellSays::Error:
        err << "tikora: GNOME Shell could not start " << gnome::kExtensionUuid << ": " << after.error << "\n";
        return 1;
    default:
        err << "tikora: " << Named(true) << " is set on, but GNOME Shell has not started it.\n";
        return 1;
    }
}

int Off(const gnome::ExtensionInfo &before, std::ostream &out, std::ostream &err) {
    std::string why;
    if (!gnome::SwitchExtension(false, before.state == ShellSays::Unknown, &why)) {
        err << "tikora: cannot turn the GNOME Shell extension off: " << why << ".\n";
        return 1;
    }
    if (before.state == ShellSays::NoShell) {
        out << "GNOME Shell does not run in this session: " << gnome::kExtensionUuid
            << " is off from your next GNOME login.\n";
        return 0;
    }
    gnome::ExtensionInfo after =
        before.state == ShellSays::Unknown ? before : AfterSwitch(ShellSays::Enabled);
    if (after.state == ShellSays::Enabled) {
        err << "tikora: " << Named(true) << " is set off, but GNOME Shell still runs it.\n";
        return 1;
    }
    bool already = before.state == ShellSays::Disabled;
    out << Named() << (already ? " was already off" : " is off")
        << ": on GNOME, Tikora sees only the windows of X11 programs.\n";
    return 0;
}

}  // namespace

int SetGnomeExtension(bool on, std::ostream &out, std::ostream &err) {
    gnome::ExtensionInfo before = gnome::AskShell();
    if (before.state == ShellSays::NoBus) {
        err << "tikora: there is no session bus here: run 'tikora --gnome-extension' in your GNOME session.\n";
        return 1;
    }
    // The running shell knows what it has; otherwise look where it looks.
    bool shellKnows = before.state != ShellSays::NoShell && before.state != ShellSays::Unknown;
    std::string searched;
    if (!shellKnows && gnome::InstalledExtension(&searched).empty()) {
        if (!on) {
            out << Named() << " is not installed: nothing to turn off.\n";
            return 0;
        }
        err << "tikora: " << Named(true) << " is not installed: there is no gnome-shell/extensions/"
            << gnome::kExtensionUuid << " in " << searched << ". It comes with Tikora's package "
            << "and with 'cmake --install'.\n";
        return 1;
    }
    return on ? On(before, out, err) : Off(before, out, err);
}
