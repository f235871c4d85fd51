// Starting with the desktop session: the session starts every program with
// an entry in $XDG_CONFIG_HOME/autostart (~/.config/autostart).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "tikora.h"

namespace {

std::string HomeDirectory() {
    const char *home = std::getenv("HOME");
    if (home && *home) return home;
    struct passwd pw, *found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string AutostartDirectory() {
    // A relative value is not a valid base directory and is ignored.
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string base = config && config[0] == '/' ? std::string(config) : HomeDirectory() + "/.config";
    return base + "/autostart";
}

bool MakeDirectories(const std::string &path) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        if (mkdir(path.substr(0, pos).c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameFile(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The Exec value that starts this very program: its plain name when the
// search path finds this program under it (the entry then survives the
// program moving with a package upgrade, as desktop entries expect), else
// the absolute path of the running file, so that a program run from a build
// tree or a prefix outside the path still starts with the session.
std::string ExecValue() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "tikora";
    std::string exe(self, size_t(n));
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/' && SameFile(dir + "/tikora", exe)) return "tikora";
        start = end + 1;
    }
    // Quoted by the desktop entry rules when it holds anything but plain
    // characters; the string level doubles each backslash once more.
    bool plain = exe.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "0123456789/._+-") == std::string::npos;
    if (plain) return exe;
    std::string quoted = "\"";
    for (char c : exe) {
        if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
        if (c == '\\') quoted += "\\\\\\";
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

std::string EntryText(const std::string &exec) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tikora\n"
           "GenericName=Task Scheduler\n"
           "Comment=Starts programs at the times, days and months you set\n"
           "Exec=" + exec + "\n"
           "Icon=tikora\n"
           "Terminal=false\n"
           // It never tells the desktop it has started: no busy cursor at login.
           "StartupNotify=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace

int SetAutostart(bool on, std::ostream &out, std::ostream &err) {
    std::string dir = AutostartDirectory();
    std::string file = dir + "/tikora.desktop";
    if (!on) {
        if (std::remove(file.c_str()) == 0) {
            out << "Autostart off: removed " << file << ".\n";
            return 0;
        }
        if (errno == ENOENT) {
            out << "Autostart was already off: " << file << " does not exist.\n";
            return 0;
        }
        err << "tikora: cannot remove " << file << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    if (!MakeDirectories(dir)) {
        err << "tikora: cannot create " << dir << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    // Written beside and renamed into place, so a session never reads half an entry.
    std::string exec = ExecValue();
    std::string text = EntryText(exec);
    std::string temporary = file + ".new";
    FILE *f = std::fopen(temporary.c_str(), "w");
    bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) written = false;
    if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
        err << "tikora: cannot write " << file << ": " << std::strerror(errno) << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    out << "Autostart on: wrote " << file << " (Exec=" << exec << ").\n";
    return 0;
}
