// The kit's GNOME Shell extension as the user's session sees it: asked of
// the running shell over sd-bus, looked for where the shell looks, and
// switched through GNOME's own tools.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "strv.h"
#include "win16/gnome.h"

// The whole environment goes to each program Run starts, so gsettings and gnome-extensions see the
// same session and PATH as this process.
extern char **environ;

namespace win16::gnome {
namespace {

namespace strv = win16::desktop::gnome;

constexpr char kShellName[] = "org.gnome.Shell";
constexpr char kShellPath[] = "/org/gnome/Shell";
constexpr char kExtensionsInterface[] = "org.gnome.Shell.Extensions";
// Ten seconds, in microseconds as sd-bus counts time.
constexpr uint64_t kCallTimeoutUs = 10'000'000;

// The shell's numbers for an extension's state (ExtensionState).
ShellSays FromShellState(double state) {
    // The double is truncated, so 1.0 gives Enabled; 2 or any unlisted number counts as Disabled.
    switch (int(state)) {
    case 1: return ShellSays::Enabled;
    case 3: return ShellSays::Error;
    case 4: return ShellSays::OutOfDate;
    default: return ShellSays::Disabled;  // disabled, initialized, on the way in or out
    }
}

// Reads GetExtensionInfo's a{sv}: its state and error; false when empty.
bool ReadInfo(sd_bus_message *m, ExtensionInfo *info) {
    bool any = false;
    // Nothing can be read when the reply does not open with the dictionary array.
    if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return false;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char *key = nullptr;
        if (sd_bus_message_read(m, "s", &key) <= 0) return any;
        // Any key counts, even one neither looked for nor readable, so a reply of unknown keys
        // alone is still not empty.
        any = true;
        std::string name = key ? key : "";
        double state = 0;
        const char *error = nullptr;
        // A state whose variant holds no double fails this read and falls through to being
        // skipped.
        if (name == "state" && sd_bus_message_read(m, "v", "d", &state) > 0) {
            info->state = FromShellState(state);
        } else if (name == "error" && sd_bus_message_read(m, "v", "s", &error) > 0) {
            info->error = error ? error : "";
        } else if (sd_bus_message_skip(m, "v") < 0) {
            return any;
        }
        // Leaving the entry lets the next enter_container find the following pair.
        sd_bus_message_exit_container(m);
    }
    return any;
}

std::string StringProperty(sd_bus *bus, const char *interface, const char *name) {
    char *value = nullptr;
    std::string out;
    // A property that cannot be read gives an empty string.
    if (sd_bus_get_property_string(bus, kShellName, kShellPath, interface, name, nullptr, &value) >= 0 && value)
        out = value;
    std::free(value);
    return out;
}

// Runs a program found on the path with the output captured (standard
// input from /dev/null); its exit status, -1 when it could not be started.
int Run(const std::vector<std::string> &args, std::string *out, std::string *err) {
    // O_CLOEXEC keeps the read ends out of the child; the dup2 copies onto 1 and 2 are not
    // close-on-exec, so the child still writes through them.
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard input from /dev/null, a program that asks something reads end of file instead
    // of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0] and answers 0 or an error number, never -1.
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write ends so that read returns 0 once the child has closed its own;
    // otherwise the loop would never end.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned == 0) {
        // Both streams at once: a full pipe would stop the program.
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        std::string *into[2] = {out, err};
        int open = 2;
        // The loop blocks until a stream has data or hangs up, and stops once both are closed or
        // poll fails.
        while (open > 0 && poll(fds, 2, -1) >= 0) {
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !fds[i].revents) continue;
                char buf[4096];
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    into[i]->append(buf, size_t(n));
                } else if (n == 0 || errno != EINTR) {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    // The read ends are closed first, so a failed start leaks no descriptor.
    if (spawned != 0) return -1;
    int status = 0;
    // The child is reaped even when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by a signal reads as -1, the same as one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An empty first line, such as from an empty standard error, becomes "no reason given".
std::string FirstLine(const std::string &text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "no reason given" : line;
}

// Adds or removes the uuid in one of org.gnome.shell's extension lists.
bool EditList(const char *key, bool add, std::string *why) {
    std::string out, err;
    // gsettings prints the list as GVariant text, e.g. ['a@b', 'c@d'], or @as [] when empty.
    int status = Run({"gsettings", "get", "org.gnome.shell", key}, &out, &err);
    if (status != 0) {
        *why = "gsettings get org.gnome.shell " + std::string(key) + " failed: " + FirstLine(err);
        return false;
    }
    std::vector<std::string> list;
    if (strv::StrvError e = strv::ParseStrv(out, &list); e != strv::StrvError::None) {
        *why = "gsettings gave org.gnome.shell " + std::string(key) + " as " + FirstLine(out) + ": " +
               strv::StrvErrorText(e);
        return false;
    }
    auto at = std::find(list.begin(), list.end(), kExtensionUuid);
    // Nothing to do when the uuid is already in the state wanted: present and adding, or absent
    // and removing. The caller gets true, and no set is run.
    if ((at != list.end()) == add) return true;
    if (add) list.push_back(kExtensionUuid);
    else list.erase(at);
    out.clear();
    err.clear();
    // The edited list goes back as one argument in the single-quoted form ParseStrv reads.
    if (Run({"gsettings", "set", "org.gnome.shell", key, strv::FormatStrv(list)}, &out, &err) != 0) {
        *why = "gsettings set org.gnome.shell " + std::string(key) + " failed: " + FirstLine(err);
        return false;
    }
    return true;
}

bool IsDirectory(const std::string &path) {
    struct stat st;
    // stat follows symbolic links, so a linked extension folder counts as a directory.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Each call opens a user bus connection of its own and closes it before returning; info starts as
// constructed, and only what the shell answers changes it.
ExtensionInfo AskShell() {
    ExtensionInfo info;
    sd_bus *bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return info;
    sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
    sd_bus_message *reply = nullptr;
    const char *owner = nullptr;
    int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetNameOwner", nullptr, &reply, "s", kShellName);
    // These errors mean no bus answers at the address, and info is left as constructed. Any other
    // failure, such as no owner of the shell's name, means no shell.
    if (r == -ENOENT || r == -ECONNREFUSED || r == -ENOTCONN || r == -ECONNRESET) {
        // No bus behind the address.
    } else if (r < 0 || sd_bus_message_read(reply, "s", &owner) <= 0) {
        info.state = ShellSays::NoShell;
    } else {
        // Unknown stays when GetExtensionInfo fails, or its reply cannot be read or holds no
        // state.
        info.state = ShellSays::Unknown;
        info.shellVersion = StringProperty(bus, kShellName, "ShellVersion");
        // userExtensions is set only when the property could be read.
        int on = 1;
        if (sd_bus_get_property_trivial(bus, kShellName, kShellPath, kExtensionsInterface, "UserExtensionsEnabled",
                                        nullptr, 'b', &on) >= 0)
            info.userExtensions = on;
        sd_bus_message *got = nullptr;
        if (sd_bus_call_method(bus, kShellName, kShellPath, kExtensionsInterface, "GetExtensionInfo", nullptr, &got,
                               "s", kExtensionUuid) >= 0 &&
            !ReadInfo(got, &info))
            info.state = ShellSays::Unknown;
        sd_bus_message_unref(got);
    }
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return info;
}

// The user's data folder comes first, then the system ones, as the shell looks. XDG_DATA_HOME
// counts only when absolute, else HOME/.local/share serves.
std::string InstalledExtension(std::string *searched) {
    std::vector<std::string> dirs;
    const char *home = std::getenv("XDG_DATA_HOME");
    const char *user = std::getenv("HOME");
    if (home && home[0] == '/') dirs.push_back(home);
    else if (user && *user) dirs.push_back(std::string(user) + "/.local/share");
    const char *system = std::getenv("XDG_DATA_DIRS");
    std::string list = system && *system ? system : "/usr/local/share:/usr/share";
    // Using <= visits the last piece too. "/a::b:/c" gives "/a", "", "b", "/c", and the empty and
    // relative ones are dropped.
    for (size_t start = 0; start <= list.size();) {
        size_t end = std::min(list.find(':', start), list.size());
        std::string dir = list.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
        start = end + 1;
    }
    searched->clear();
    for (const std::string &dir : dirs) {
        *searched += (searched->empty() ? "" : ", ") + dir;
        std::string path = dir + "/gnome-shell/extensions/" + kExtensionUuid;
        // A folder counts only with a readable metadata.json in it.
        if (IsDirectory(path) && access((path + "/metadata.json").c_str(), R_OK) == 0) return path;
    }
    return "";
}

bool SwitchExtension(bool on, bool unknownToShell, std::string *why) {
    // gnome-extensions is skipped when the shell does not know the extension.
    if (!unknownToShell) {
        std::string out, err;
        int status = Run({"gnome-extensions", on ? "enable" : "disable", kExtensionUuid}, &out, &err);
        if (status == 0) return true;
        // -1 means gnome-extensions could not run, so the settings are edited instead. Any other
        // non-zero exit is reported as it stands.
        if (status != -1) {
            *why = std::string("gnome-extensions ") + (on ? "enable" : "disable") + " failed: " + FirstLine(err);
            return false;
        }
    }
    // What gnome-extensions does to the settings, by hand.
    std::string out, err;
    // This only checks that gsettings runs before the edits rely on it.
    if (Run({"gsettings", "--version"}, &out, &err) == -1) {
        *why = "neither gnome-extensions nor gsettings is installed";
        return false;
    }
    // Off the list that overrules the other first, so the shell never sees
    // the extension both wanted and refused.
    if (on) return EditList("disabled-extensions", false, why) && EditList("enabled-extensions", true, why);
    // Turning off first removes the uuid from enabled-extensions, then adds it to
    // disabled-extensions. && stops at the first edit that fails, and that edit's reason is left
    // in *why.
    return EditList("enabled-extensions", false, why) && EditList("disabled-extensions", true, why);
}

}  // namespace win16::gnome
