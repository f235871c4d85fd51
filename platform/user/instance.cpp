// The first instance of a program for a Windows directory holds a lock file
// for as long as it runs, whatever display it shows on: one task file never
// has two schedulers. The system lets go of the lock when the process ends,
// however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win16/ascii.h"
#include "win16/kernel.h"
#include "win16/layer.h"
#include "win16/user.h"

namespace {

constexpr UINT_PTR kOwnInstance = 0x100000;
std::vector<int> held;  // lock descriptors, kept open while the process lives

std::string NamePart(const char *appName) {
    std::string out;
    for (const char *p = appName ? appName : ""; *p; ++p) {
        char c = win16::FoldChar(*p);
        out += ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') ? c : '_';
    }
    return out.empty() ? "program" : out;
}

}  // namespace

namespace win16 {

bool AcquireInstanceLock(const char *appName) {
    char dir[4096];
    GetWindowsDirectory(dir, sizeof dir);
    // Not "<name>.lock": that is what profile writers lock beside a file.
    std::string file = std::string(dir) + "/." + NamePart(appName) + ".instance";
    // Close-on-exec: a program we start must not keep our lock alive.
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "cannot open the instance lock %s: %s\n", file.c_str(), std::strerror(errno));
        return true;  // without a lock file nothing can tell; run as the first
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    held.push_back(fd);
    return true;
}

HINSTANCE OwnInstance() { return reinterpret_cast<HINSTANCE>(kOwnInstance); }

}  // namespace win16
