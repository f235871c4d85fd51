/*
 * Decides where the Windows directory lies and makes it ready the first time it is used.
 * ChosenDirectory takes WINDIR if set, otherwise XDG_CONFIG_HOME or the home directory's .config,
 * and answers an absolute path without trailing slashes. WindowsDirectory additionally creates
 * each missing directory level and writes a default WIN.INI, once per distinct path and under a
 * lock. GetWindowsDirectory copies the prepared path into a caller's buffer.
 */
#include "windir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "atomicfile.h"
#include "win16/kernel.h"

namespace win16::kernel {

namespace {

// The associations name three-letter extensions too, because the file-type
// check of the scheduler looks at no more than three characters.
const char kDefaultWinIni[] =
    "[windows]\n"
    "programs=exe com bat pif sh py pl\n"
    "\n"
    "[extensions]\n"
    "txt=xdg-open ^.txt\n"
    "pdf=xdg-open ^.pdf\n"
    "htm=xdg-open ^.htm\n"
    "html=xdg-open ^.html\n"
    "png=xdg-open ^.png\n"
    "jpg=xdg-open ^.jpg\n"
    "bmp=xdg-open ^.bmp\n";

// A relative path is joined to the current directory without doubling the slash: "a" under "/"
// gives "/a". If getcwd fails, the path comes back still relative.
std::string Absolute(std::string path) {
    if (!path.empty() && path.front() == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    std::string base(cwd);
    if (base != "/") base += '/';
    return base + path;
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string HomeDirectory() {
    const char *home = getenv("HOME");
    if (home && *home) return home;
    struct passwd pw, *found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    // When neither HOME nor the password entry names a home, a directory under /tmp keyed by the
    // user id is used instead.
    return "/tmp/tikora-" + std::to_string(getuid());
}

}  // namespace

std::string ChosenDirectory() {
    const char *windir = getenv("WINDIR");
    if (windir && *windir) return WithoutTrailingSlashes(Absolute(windir));
    // Relative values are not valid XDG base directories and are ignored.
    const char *xdg = getenv("XDG_CONFIG_HOME");
    std::string config = (xdg && xdg[0] == '/') ? std::string(xdg) : HomeDirectory() + "/.config";
    return WithoutTrailingSlashes(config + "/tikora");
}

namespace {

bool MakeDirectories(const std::string &path) {
    // Creates every prefix that ends before a slash, then the whole path: "/a/b" makes "/a" then
    // "/a/b". An existing level (EEXIST) is no failure, so the final stat checks that the path
    // really is a directory.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Prepare(const std::string &dir) {
    if (!MakeDirectories(dir)) {
        fprintf(stderr, "win16: cannot create the Windows directory %s: %s\n", dir.c_str(), strerror(errno));
        return;
    }
    std::string winIni = dir + "/" + kWinIni;
    std::string error;
    if (!CreateFileOnce(winIni, kDefaultWinIni, &error))
        fprintf(stderr, "win16: cannot write the default %s: %s\n", winIni.c_str(), error.c_str());
}

}  // namespace

std::string WindowsDirectory() {
    static std::mutex mutex;
    static std::set<std::string> prepared;
    std::string dir = ChosenDirectory();
    std::lock_guard lock(mutex);
    // insert's second is true only for a path not seen before, so Prepare runs once per directory
    // even if WINDIR changes between calls, and a failed preparation is not retried.
    if (prepared.insert(dir).second) Prepare(dir);
    return dir;
}

}  // namespace win16::kernel

std::string win16::WindowsDirectoryName() { return win16::kernel::ChosenDirectory(); }

UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
    std::string dir = win16::kernel::WindowsDirectory();
    // The size must exceed the length to leave room for the terminator. Too small a buffer gets an
    // empty string and the answer is the size needed including the terminator; on success the
    // answer is the length without it.
    if (buffer == nullptr || size <= dir.size()) {
        if (buffer && size > 0) buffer[0] = '\0';
        return UINT(dir.size() + 1);
    }
    memcpy(buffer, dir.c_str(), dir.size() + 1);
    return UINT(dir.size());
}
