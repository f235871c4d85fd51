// Which started program a window belongs to, where the desktop does not say
// which process made it (a wlroots compositor's list names none). The rule:
// the window's app_id (or, for a reverse-DNS one such as
// org.example.Viewer, its last part) names a program that runs in a started
// program's process tree, by its executable's or its command's name,
// compared without case, and that started program has had no window yet.
// Anything else is the user's.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <string>

#include "internal.h"
#include "win16/kernel.h"

namespace win16::user {
namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string BaseName(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names a process goes by: its command (as ps shows it) and its
// executable's file name.
std::set<std::string> NamesOf(pid_t pid) {
    std::set<std::string> names;
    std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream comm(proc + "/comm");
    std::string line;
    if (std::getline(comm, line) && !line.empty()) names.insert(Lower(line));
    char target[4096];
    ssize_t n = readlink((proc + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) names.insert(Lower(BaseName(std::string(target, size_t(n)))));
    return names;
}

}  // namespace

HINSTANCE TaskOfWindowClass(const std::string &appId, const std::set<HINSTANCE> &withWindow) {
    if (appId.empty()) return nullptr;
    std::string want = Lower(appId);
    std::string last = want.substr(want.rfind('.') == std::string::npos ? 0 : want.rfind('.') + 1);
    DIR *dir = opendir("/proc");
    if (!dir) return nullptr;
    HINSTANCE found = nullptr;
    pid_t self = getpid();
    while (dirent *e = readdir(dir)) {
        char *end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 1 || *end != 0 || pid == self) continue;
        std::set<std::string> names = NamesOf(pid_t(pid));
        if (!names.count(want) && !names.count(last)) continue;
        HINSTANCE inst = InstanceOfProcess(pid_t(pid));
        if (inst && !withWindow.count(inst)) {
            found = inst;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace win16::user
