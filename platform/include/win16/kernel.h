// KERNEL: profile files, the Windows directory, files, versions, ticks,
// program starts and modules. POSIX only; usable by the console tools.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "win16/types.h"

// Profile files.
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
HFILE OpenFile(LPCSTR name, OFSTRUCT *of, UINT style);

// Versions and time.
DWORD GetVersion();
DWORD GetTickCount();

// Program starts. Result: an instance handle of at least 32, or an error
// code below 32.
HINSTANCE WinExec(LPCSTR commandLine, UINT show);

// Callbacks and modules.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);
HINSTANCE LoadLibrary(LPCSTR name);
void FreeLibrary(HINSTANCE module);
FARPROC GetProcAddress(HINSTANCE module, LPCSTR name);  // MAKEINTRESOURCE(n): ordinal n

// What the rest of the layer needs beyond the classic calls.
namespace win16 {

// Full path of a profile file name as the profile functions resolve it.
std::string ProfilePath(LPCSTR file);

// Texts of the codes 19..31 that WinExec answers for failures the classic
// platform had no code for; empty for other codes.
const char *WinExecErrorText(unsigned code);

// Started processes.
struct ExecRecord {
    HINSTANCE instance;  // the handle WinExec answered
    pid_t pid;           // the process it started
    UINT show;           // the show code it was given
};
// A descriptor that becomes readable when a started process has ended.
int ChildExitDescriptor();
// Reaps ended children; answers the instances whose process has ended since
// the last call.
std::vector<HINSTANCE> ReapEndedInstances();
// The instance whose process is pid or an ancestor of pid; null if none.
HINSTANCE InstanceOfProcess(pid_t pid);
// The record of a start, for applying its show code; false if unknown.
bool FindExecRecord(HINSTANCE instance, ExecRecord *out);
// Programs that tasks start stay in this process's tree (child subreaper).
void AdoptOrphans();

}  // namespace win16
