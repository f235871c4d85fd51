// OpenFile as the kit uses it: testing that a file exists and deleting it,
// both after the classic search for a bare name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "searchpath.h"
#include "win16/kernel.h"
#include "windir.h"

namespace win16::kernel {

namespace {

// Classic error codes left in OFSTRUCT::nErrCode.
enum : WORD {
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
};

WORD CodeOf(int err) {
    switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    default: return kAccessDenied;
    }
}

// "./x" and "a/./b" name the same file as "x" and "a/b"; ".." is kept,
// since folding it could cross a symbolic link.
std::string WithoutDotSegments(const std::string &path) {
    std::string out;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part != "." && !(part.empty() && pos != 0)) {
            if (!out.empty() && out != "/") out += '/';
            out += part.empty() ? "/" : part;
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return out.empty() ? "/" : out;
}

// The candidates for name in search order: the name itself when it has a
// directory part; else the current directory, the Windows directory, the
// program's directory and each PATH directory.
std::vector<std::string> Candidates(const std::string &name) {
    std::vector<std::string> out;
    if (name.find('/') != std::string::npos) {
        out.push_back(name.front() == '/' ? name : JoinPath(CurrentDirectory(), name));
        return out;
    }
    out.push_back(JoinPath(CurrentDirectory(), name));
    out.push_back(JoinPath(WindowsDirectory(), name));
    if (std::string dir = ProgramDirectory(); !dir.empty()) out.push_back(JoinPath(dir, name));
    for (const std::string &dir : PathDirectories())
        out.push_back(JoinPath(dir == "." ? CurrentDirectory() : dir, name));
    return out;
}

// The first candidate that is a file (not a directory); 0 and the path, or
// the error code of the most telling failure.
WORD Search(const std::string &name, std::string *found) {
    std::vector<std::string> candidates = Candidates(name);
    WORD code = kFileNotFound;
    for (size_t i = 0; i < candidates.size(); ++i) {
        struct stat st;
        int err = stat(candidates[i].c_str(), &st) == 0 ? (S_ISDIR(st.st_mode) ? EISDIR : 0) : errno;
        if (err == 0) {
            *found = WithoutDotSegments(candidates[i]);
            return 0;
        }
        // Only the first candidate's reason is worth telling: later ones
        // are places the name merely might have been.
        if (i == 0 && err != EISDIR) code = CodeOf(err);
    }
    // A named directory that does not exist is a missing path, not file.
    if (code == kFileNotFound && candidates.size() == 1) {
        std::string dir = candidates[0].substr(0, candidates[0].rfind('/'));
        struct stat st;
        if (!dir.empty() && stat(dir.c_str(), &st) != 0) code = kPathNotFound;
    }
    return code;
}

HFILE Failed(OFSTRUCT *of, WORD code) {
    if (of) of->nErrCode = code;
    return HFILE_ERROR;
}

}  // namespace

}  // namespace win16::kernel

using namespace win16::kernel;

HFILE OpenFile(LPCSTR name, OFSTRUCT *of, UINT style) {
    if (of) {
        memset(of, 0, sizeof *of);
        of->cBytes = BYTE(sizeof *of > 255 ? 255 : sizeof *of);
        of->fFixedDisk = 1;
    }
    if (name == nullptr || *name == '\0') return Failed(of, kFileNotFound);
    std::string path;
    if (WORD code = Search(name, &path); code != 0) return Failed(of, code);
    if (path.size() >= OFS_MAXPATHNAME) return Failed(of, kPathNotFound);
    if (of) memcpy(of->szPathName, path.c_str(), path.size() + 1);

    if (style & OF_DELETE) {
        if (unlink(path.c_str()) != 0) return Failed(of, CodeOf(errno));
        return 1;
    }
    int access = (style & OF_READWRITE) ? O_RDWR : (style & OF_WRITE) ? O_WRONLY : O_RDONLY;
    int fd = open(path.c_str(), access | O_CLOEXEC);
    if (fd < 0) return Failed(of, CodeOf(errno));
    // An existence test closes what it opened and, as the classic call
    // does, answers the number the closed descriptor had: positive, and
    // nothing for the caller to close. A plain open answers an open
    // descriptor, which the caller closes with close().
    if (style & OF_EXIST) {
        close(fd);
        return fd;
    }
    return fd;
}
