/*
 * Names the places a bare name is looked for: the running program's directory, read from the
 * /proc/self/exe link; the PATH entries in order; and the current directory. JoinPath puts a
 * directory and a name together. None of these functions keeps state between calls.
 */
#include "searchpath.h"

#include <unistd.h>

#include <cstdlib>

namespace win16::kernel {

std::string ProgramDirectory() {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    buf.resize(size_t(n));
    size_t slash = buf.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : buf.substr(0, slash);
}

std::vector<std::string> PathDirectories() {
    std::vector<std::string> dirs;
    const char *path = getenv("PATH");
    if (path == nullptr) return dirs;
    std::string all(path);
    size_t start = 0;
    for (;;) {
        size_t colon = all.find(':', start);
        std::string dir = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty entry stands for the current directory, so a PATH of "a::b:" yields a, ".", b,
        // "." in that order.
        dirs.push_back(dir.empty() ? "." : dir);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return dirs;
}

std::string CurrentDirectory() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string JoinPath(const std::string &dir, const std::string &name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace win16::kernel
