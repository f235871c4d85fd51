// KERNEL: profile files, the Windows directory, files, versions, ticks,
// program starts and modules. POSIX only; usable by the console tools.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win16/types.h"

// Profile files. Section and key names compare without regard to case.
// key NULL lists the section's keys (section NULL: the sections) in file
// order, each ended by a NUL and the list by one more; a list that does not
// fit keeps only whole names and answers size - 2. A single value is cut to
// size - 1 characters; the answer is the number copied. On write, value
// NULL deletes the key and key NULL the section; writes replace the file
// atomically under a lock beside it.
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, int size,
                            LPCSTR file);
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, int size);
UINT GetProfileInt(LPCSTR section, LPCSTR key, int def);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

// The Windows directory ($WINDIR, else the user's configuration directory).
UINT GetWindowsDirectory(LPSTR buffer, UINT size);

// Files.
#define OFS_MAXPATHNAME 4096
struct OFSTRUCT {
    BYTE cBytes;                        // size of this record
    BYTE fFixedDisk;                    // nonzero: the file is on a fixed disk
    WORD nErrCode;                      // error code when the call failed
    BYTE reserved[4];                   // unused
    char szPathName[OFS_MAXPATHNAME];  // the full path found
};
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_DELETE 0x0200
#define OF_EXIST 0x4000
// A name without a directory part is looked for in the current directory,
// the Windows directory, the program's directory and then each PATH
// directory. OF_EXIST: a positive value (the file was opened and closed
// again; nothing to close). OF_DELETE: 1 once the file found is deleted.
// OF_READ/OF_WRITE/OF_READWRITE alone: an open descriptor, closed with
// close(). Failure: HFILE_ERROR with nErrCode 2 (file not found), 3 (path
// not found), 4 (too many open files) or 5 (access denied).
HFILE OpenFile(LPCSTR name, OFSTRUCT *of, UINT style);

// Versions and time.
DWORD GetVersion();
DWORD GetTickCount();  // wraps after 49.7 days, as it always did

// Program starts. Result: an instance handle of at least 32 (and at most
// 0xFFFF), or an error code below 32: 2 file not found, 3 path not found,
// 8 out of memory, 11 not an executable, 19..31 see WinExecErrorText.
HINSTANCE WinExec(LPCSTR commandLine, UINT show);

// Callbacks and modules.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);
HINSTANCE LoadLibrary(LPCSTR name);
void FreeLibrary(HINSTANCE module);
FARPROC GetProcAddress(HINSTANCE module, LPCSTR name);  // MAKEINTRESOURCE(n): ordinal n

// What the rest of the layer needs beyond the classic calls.
namespace win16 {

// Full path of a profile file name as the profile functions resolve it: a
// name without a directory part lies in the Windows directory; a name that
// does not exist as written but matches an existing file there when letter
// case is ignored resolves to that file.
std::string ProfilePath(LPCSTR file);

// The directory GetWindowsDirectory answers, without creating it or its
// WIN.INI: for tools that only look.
std::string WindowsDirectoryName();

// Why the calling thread's last profile write answered FALSE (empty after a
// successful one), for the message that reports it. errno is left as the
// system gave it: EACCES for a read-only file or directory, EROFS, ENOSPC,
// EIO ...; 0 for a name the file could not hold.
const char *ProfileWriteError();

// Milliseconds since the system started, from the same clock as
// GetTickCount but 64 bits wide: it does not wrap.
uint64_t TickCount64();

// The words WinExec makes of a command line: separated by blanks and tabs,
// double quotes group blanks into a word and are removed. False (and no
// words) for an empty line or a double quote left open.
bool CommandLineWords(LPCSTR line, std::vector<std::string> *words);
// The first of those words, the program WinExec starts; false as
// CommandLineWords would answer false. Reads the rest of the line only for
// its quotes. The line ends where the view does.
bool CommandLineProgram(std::string_view line, std::string *program);

// The keys of one section with their values, from one look at the file:
// each key once, in the order and with the names a key list gives, with the
// value a read of that key answers (whole: a caller cuts it as its buffer
// would). One walk instead of a read per key; the views live as long as
// the ProfileSection.
class ProfileSection {
public:
    ProfileSection(LPCSTR section, LPCSTR file);
    const std::vector<std::pair<std::string_view, std::string_view>> &Entries() const & { return entries_; }
    // The views die with a temporary: walk a named ProfileSection.
    void Entries() const && = delete;

private:
    std::shared_ptr<const void> file_;  // keeps the parsed copy the views point into
    std::vector<std::pair<std::string_view, std::string_view>> entries_;
};

// How fresh a read of a profile file is. By default every read looks at the
// file on disk. A program with an event loop calls ProfileNewTurn as it
// takes each message; from then on a file checked during the current turn is
// trusted for the rest of that turn (at most kProfileTurnTrustMs), so a
// handler's many reads cost one check, while a change made by another
// process between two turns is seen at the next one. Inside a ProfileBatch
// every file is checked once for the whole batch; a batch begun inside
// another checks afresh, since the outer one may have waited (in a message
// box) while the file changed. A write by this process always updates what
// the following reads see.
void ProfileNewTurn();
constexpr int kProfileTurnTrustMs = 50;
class ProfileBatch {
public:
    ProfileBatch();
    ~ProfileBatch();
    ProfileBatch(const ProfileBatch &) = delete;
    ProfileBatch &operator=(const ProfileBatch &) = delete;
};

// Texts of the codes 19..31 that WinExec answers for failures the classic
// platform had no code for; empty for other codes.
const char *WinExecErrorText(unsigned code);

// WinExec, but the program's stdout and stderr are both the open
// descriptor output, which the caller keeps (and may close at once: the
// program has its own copies). A file opened with O_APPEND gets both
// streams in the order the program writes them and, unlike a pipe, keeps
// taking them whatever becomes of the caller.
HINSTANCE ExecWithOutput(LPCSTR commandLine, UINT show, int output);

// A process as anyone can know it again later, this process or another:
// its id and when it started (clock ticks after the system started), so
// that an id the system has handed out again is not taken for it.
struct ProcessIdentity {
    pid_t pid = 0;                     // 0: none
    unsigned long long startTime = 0;  // as /proc/<pid>/stat has it
};
// The identity of a running process; false when there is no such process.
bool IdentifyProcess(pid_t pid, ProcessIdentity *identity);
// True while the process runs (an ended process its parent has not
// collected yet counts as running: its parent may still learn its status).
bool ProcessRunning(const ProcessIdentity &identity);

// Started processes.
struct ExecRecord {
    HINSTANCE instance;  // the handle WinExec answered
    pid_t pid;           // the process it started
    UINT show;           // the show code it was given
    bool ended;          // the process has ended and was reaped
    int status;          // its wait status once ended (see waitpid)
};
// The record of a start, for applying its show code; false if unknown.
bool FindExecRecord(HINSTANCE instance, ExecRecord *out);
// Programs that tasks start stay in this process's tree (child subreaper).
// From then on the layer also reaps every other ended child of the process,
// so nothing else in it may wait for children of its own.
void AdoptOrphans();

// Files kept whole: writers take the lock beside the file, write a
// temporary file in the same directory, flush it and rename it over, so a
// reader (which needs no lock) never meets half a file and a killed writer
// leaves nothing torn.
// An exclusive lock on ".<name>.lock" beside a file, held while alive.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

    // Waits for the lock; false with a message when it cannot be taken.
    bool Acquire(const std::string &path, std::string *error);

private:
    int fd_ = -1;  // the open lock file, or -1
};

// Reads the whole file. A missing file answers true with *exists false;
// st receives the status of what was read.
bool ReadFileText(const std::string &path, std::string *text, bool *exists, struct stat *st,
                  std::string *error);

// Replaces path by a file holding text, keeping the mode of the file it
// replaces; a new file is made with mode (less the umask). The caller holds
// the FileLock of path. False with a message (and errno) when it cannot.
bool ReplaceFile(const std::string &path, std::string_view text, std::string *error, mode_t mode = 0666);

// Why the calling thread's last LoadLibrary failed (the loader's text).
const char *LoadLibraryError();

// A library offers its procedures by ordinal through a table exported
// under the name win16_ordinal_table, ended by {0, nullptr} (the extern "C"
// in front also keeps the const table from having internal linkage):
//   extern "C" WIN16_EXPORT const win16::OrdinalEntry win16_ordinal_table[] =
//       {{1, (FARPROC)WEP}, {2, (FARPROC)NUDGEWEB}, {0, nullptr}};
struct OrdinalEntry {
    unsigned ordinal;  // the ordinal number, from 1
    FARPROC proc;      // the procedure it names
};

}  // namespace win16

#define WIN16_EXPORT __attribute__((visibility("default")))
