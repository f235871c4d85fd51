// The classic profile calls on top of the parsed-file cache and the atomic
// file replacement.
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "atomicfile.h"
#include "inifile.h"
#include "profilecache.h"
#include "profilepath.h"
#include "text.h"
#include "win16/kernel.h"
#include "windir.h"

namespace win16::kernel {

namespace {

enum class ProfileError {
    None,
    NoFile,
    NoSection,
    BadSection,
    BadKey,
    BadValue,
    Unreadable,
    ReadOnly,
    Io,
};

const char *const kProfileErrorText[] = {
    "",
    "no profile file was named",
    "no section was named",
    "a section name must not be empty or hold ']' or a line break",
    "a key name must not be empty, start with ';' or '[', or hold '=' or a line break",
    "a value must not hold a line break",
    "the profile file exists but cannot be read, so it is left alone",
    "the profile file is read-only, so it is left alone",
    "",
};

thread_local std::string lastError;

// errno stays what the failed step left, so the caller can report the
// system's reason; a refused name leaves 0, since no system call failed.
BOOL Fail(ProfileError error, const std::string &detail = {}) {
    int err = errno;
    switch (error) {
    case ProfileError::NoFile:
    case ProfileError::NoSection:
    case ProfileError::BadSection:
    case ProfileError::BadKey:
    case ProfileError::BadValue:
        err = 0;
        break;
    case ProfileError::ReadOnly:
        err = EACCES;
        break;
    default:
        break;
    }
    lastError = kProfileErrorText[int(error)];
    if (!detail.empty()) lastError += lastError.empty() ? detail : ": " + detail;
    errno = err;
    return FALSE;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

ProfileError CheckNames(LPCSTR section, LPCSTR key, LPCSTR value) {
    std::string_view s = TrimBlanks(section);
    if (s.empty() || HasLineBreak(s) || s.find(']') != std::string_view::npos) return ProfileError::BadSection;
    if (key) {
        std::string_view k = TrimBlanks(key);
        if (k.empty() || HasLineBreak(k) || k.find('=') != std::string_view::npos || k.front() == ';' ||
            k.front() == '[')
            return ProfileError::BadKey;
    }
    if (value && HasLineBreak(value)) return ProfileError::BadValue;
    return ProfileError::None;
}

int CopyValue(std::string_view value, LPSTR buffer, int size) {
    size_t n = std::min(value.size(), size_t(size - 1));
    memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return int(n);
}

// Names each ended by a NUL, the list by one more. A list that does not fit
// keeps only whole names, so a caller never meets a name that does not
// exist, and answers size - 2 as the classic call does.
int CopyList(const std::vector<std::string> &names, LPSTR buffer, int size) {
    size_t need = 1;
    for (const std::string &n : names) need += n.size() + 1;
    if (need <= size_t(size)) {
        size_t pos = 0;
        for (const std::string &n : names) {
            memcpy(buffer + pos, n.c_str(), n.size() + 1);
            pos += n.size() + 1;
        }
        buffer[pos] = '\0';
        return int(pos);
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    size_t pos = 0;
    for (const std::string &n : names) {
        if (pos + n.size() + 1 > size_t(size) - 2) break;
        memcpy(buffer + pos, n.c_str(), n.size() + 1);
        pos += n.size() + 1;
    }
    memset(buffer + pos, 0, size_t(size) - pos);
    return size - 2;
}

// A file's copy that needs no look at the disk until its turn or batch ends.
struct Trust {
    std::string file;                  // the name as the caller gave it
    std::string windir, config, home;  // what chose the Windows directory then
    unsigned long long turn = 0;       // the turn it was checked in, 0: none
    unsigned long long batch = 0;      // the batch it was checked in, 0: none
    long long at = 0;                  // when it was checked, monotonic ns
    std::shared_ptr<const IniFile> ini;
};

constexpr size_t kMaxTrusted = 16;

std::mutex trustMutex;
std::vector<Trust> trusted;
unsigned long long turnCounter = 0;  // stays 0 in a program without an event loop
unsigned long long batchCounter = 0;
// The batches under way, innermost last. A batch begun inside another (a
// load started from a message box that an outer load shows) reads afresh:
// it must see what changed while the outer one waited.
std::vector<unsigned long long> batches;

long long Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

const char *Env(const char *name) {
    const char *v = getenv(name);
    return v ? v : "";
}

// A name without a directory part leads into the Windows directory, which
// the environment chooses; a test or a program may change it at any time.
bool SameDirectoryChoice(const Trust &t) {
    if (strchr(t.file.c_str(), '/')) return true;
    const char *windir = Env("WINDIR");
    if (t.windir != windir) return false;
    if (*windir) return true;
    return t.config == Env("XDG_CONFIG_HOME") && t.home == Env("HOME");
}

// Only absolute names and names in the Windows directory are trusted: a
// relative path could change its meaning with the working directory.
bool Trustable(LPCSTR file) {
    if (file == nullptr || *file == '\0') return false;
    if (file[0] == '/') return true;
    if (strchr(file, '/')) return false;
    const char *windir = Env("WINDIR");
    return *windir == '\0' || *windir == '/';
}

std::shared_ptr<const IniFile> TrustedCopy(LPCSTR file) {
    std::lock_guard lock(trustMutex);
    if (batches.empty() && turnCounter == 0) return nullptr;
    for (const Trust &t : trusted) {
        if (t.file != file || !SameDirectoryChoice(t)) continue;
        // A batch looks at each file once, at its first read of it.
        if (!batches.empty()) return t.batch == batches.back() ? t.ini : nullptr;
        if (turnCounter != 0 && t.turn == turnCounter && Now() - t.at < kProfileTurnTrustMs * 1000000LL)
            return t.ini;
        return nullptr;
    }
    return nullptr;
}

void Trusting(LPCSTR file, const std::shared_ptr<const IniFile> &ini) {
    std::lock_guard lock(trustMutex);
    if ((batches.empty() && turnCounter == 0) || !Trustable(file)) return;
    Trust *t = nullptr;
    for (Trust &e : trusted)
        if (e.file == file) t = &e;
    if (!t) {
        if (trusted.size() >= kMaxTrusted) trusted.erase(trusted.begin());
        t = &trusted.emplace_back();
        t->file = file;
    }
    t->windir = Env("WINDIR");
    t->config = Env("XDG_CONFIG_HOME");
    t->home = Env("HOME");
    t->turn = turnCounter;
    t->batch = batches.empty() ? 0 : batches.back();
    t->at = Now();
    t->ini = ini;
}

// After a write every name is looked up again: the write may have reached
// a file that another name leads to as well.
void ForgetTrust() {
    std::lock_guard lock(trustMutex);
    trusted.clear();
}

std::shared_ptr<const IniFile> Current(LPCSTR file) {
    if (auto copy = TrustedCopy(file)) return copy;
    struct stat st;
    bool exists;
    std::string path = ResolveProfilePath(file, &st, &exists);
    if (path.empty()) return std::make_shared<IniFile>();
    std::shared_ptr<const IniFile> ini = CachedProfile(path, exists ? &st : nullptr);
    Trusting(file, ini);
    return ini;
}

// A link is followed so that the replacement lands on the file it names
// instead of turning the link into a file.
std::string WriteTarget(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char *real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string target(real);
    free(real);
    return target;
}

template <typename Edit>
BOOL Rewrite(LPCSTR file, Edit edit) {
    ForgetTrust();
    struct stat st;
    bool exists;
    std::string path = ResolveProfilePath(file, &st, &exists);
    if (path.empty()) return Fail(ProfileError::NoFile);
    std::string target = WriteTarget(path), error, text;
    FileLock lock;
    if (!lock.Acquire(target, &error)) return Fail(ProfileError::Io, error);
    // Always the file as it is now: another process may have written it
    // since this one last looked, and its entries must survive.
    if (!ReadFileText(target, &text, &exists, &st, &error))
        return Fail(ProfileError::Unreadable, error);
    // The owner's write bit decides, also for root, whom access() would
    // let through: a file made read-only is the user's word to leave it be.
    if (exists && (st.st_mode & S_IWUSR) == 0) return Fail(ProfileError::ReadOnly, target);
    auto parsed = std::make_shared<IniFile>(IniFile::Parse(std::move(text)));
    bool changed = edit(*parsed);
    if (changed && !ReplaceFile(target, parsed->Serialize(), &error)) return Fail(ProfileError::Io, error);
    if (changed || exists) RememberProfile(path, std::move(parsed));
    lastError.clear();
    return TRUE;
}

BOOL WriteEntry(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (section == nullptr) {
        // All three null: the classic way to make the next read go to disk.
        if (key == nullptr && value == nullptr) {
            ForgetTrust();
            ForgetProfiles();
            lastError.clear();
            return TRUE;
        }
        return Fail(ProfileError::NoSection);
    }
    if (ProfileError e = CheckNames(section, key, value); e != ProfileError::None) return Fail(e);
    if (key == nullptr) return Rewrite(file, [&](IniFile &f) { return f.EraseSection(section); });
    if (value == nullptr) return Rewrite(file, [&](IniFile &f) { return f.EraseKey(section, key); });
    return Rewrite(file, [&](IniFile &f) { return f.Set(section, key, value); });
}

// Leading decimal digits after an optional minus; anything else reads as 0.
UINT ParseInt(std::string_view v) {
    bool negative = !v.empty() && v.front() == '-';
    if (negative) v.remove_prefix(1);
    unsigned int n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') break;
        n = n * 10u + unsigned(c - '0');
    }
    return negative ? 0u - n : n;
}

}  // namespace

}  // namespace win16::kernel

using namespace win16::kernel;

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, int size, LPCSTR file) {
    if (buffer == nullptr || size <= 0) return 0;
    if (def == nullptr) def = "";
    std::shared_ptr<const IniFile> ini = Current(file);
    if (section == nullptr) return CopyList(ini->Sections(), buffer, size);
    if (key == nullptr) {
        if (ini->HasSection(section)) return CopyList(ini->Keys(section), buffer, size);
        std::vector<std::string> fallback;
        if (*def) fallback.emplace_back(def);
        return CopyList(fallback, buffer, size);
    }
    std::optional<std::string_view> value = ini->Find(section, key);
    return CopyValue(value ? *value : std::string_view(def), buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file) {
    if (section == nullptr || key == nullptr) return UINT(def);
    std::optional<std::string_view> value = Current(file)->Find(section, key);
    if (!value || value->empty()) return UINT(def);
    return ParseInt(*value);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    return WriteEntry(section, key, value, file);
}

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, int size) {
    return GetPrivateProfileString(section, key, def, buffer, size, kWinIni);
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, int def) {
    return GetPrivateProfileInt(section, key, def, kWinIni);
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
    return WritePrivateProfileString(section, key, value, kWinIni);
}

win16::ProfileSection::ProfileSection(LPCSTR section, LPCSTR file) {
    if (section == nullptr) return;
    std::shared_ptr<const IniFile> ini = Current(file);
    entries_ = ini->Entries(section);
    file_ = std::move(ini);
}

const char *win16::ProfileWriteError() { return lastError.c_str(); }

void win16::ProfileNewTurn() {
    std::lock_guard lock(trustMutex);
    ++turnCounter;
}

win16::ProfileBatch::ProfileBatch() {
    std::lock_guard lock(trustMutex);
    batches.push_back(++batchCounter);
}

win16::ProfileBatch::~ProfileBatch() {
    std::lock_guard lock(trustMutex);
    batches.pop_back();
}
