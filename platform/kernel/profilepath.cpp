#include "profilepath.h"

#include <dirent.h>
#include <unistd.h>

#include <cstring>

#include "text.h"
#include "win16/kernel.h"
#include "windir.h"

namespace win16::kernel {

namespace {

std::string FullName(const char *file) {
    if (strchr(file, '/') == nullptr) return WindowsDirectory() + "/" + file;
    if (file[0] == '/') return file;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return file;
    return std::string(cwd) + "/" + file;
}

// A file in dir whose name equals name but for letter case; the first in
// byte order when several do, so the choice does not depend on the order of
// the directory.
std::string CaseBlindMatch(const std::string &dir, const std::string &name) {
    DIR *d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return {};
    std::string best;
    while (const dirent *e = readdir(d)) {
        if (EqualFolded(e->d_name, name) && (best.empty() || best > e->d_name)) best = e->d_name;
    }
    closedir(d);
    return best;
}

}  // namespace

std::string ResolveProfilePath(const char *file, struct stat *st, bool *exists) {
    *exists = false;
    if (file == nullptr || *file == '\0') return {};
    std::string path = FullName(file);
    if (stat(path.c_str(), st) == 0) {
        *exists = true;
        return path;
    }
    size_t slash = path.rfind('/');
    std::string dir = path.substr(0, slash), name = path.substr(slash + 1);
    std::string match = CaseBlindMatch(dir, name);
    if (match.empty()) return path;
    std::string found = dir + "/" + match;
    if (stat(found.c_str(), st) == 0) *exists = true;
    return found;
}

}  // namespace win16::kernel

std::string win16::ProfilePath(LPCSTR file) {
    struct stat st;
    bool exists;
    return kernel::ResolveProfilePath(file, &st, &exists);
}
