// The common dialogs: the file chooser (GetOpenFileName) and the print
// setup (PrintDlg).
#pragma once

#include "win16/types.h"

// What the caller asks of the chooser and where the answer goes.
struct OPENFILENAME {
    DWORD lStructSize;            // size the caller filled in (72 on the old platform; not checked)
    HWND hwndOwner;               // the window the chooser belongs to
    HINSTANCE hInstance;          // template instance (no templates here)
    LPCSTR lpstrFilter;           // description/pattern pairs, each NUL-ended, the list ended by one more NUL
    LPSTR lpstrCustomFilter;      // not used
    DWORD nMaxCustFilter;         // not used
    DWORD nFilterIndex;           // 1-based pair preselected; 0 is taken as 1
    LPSTR lpstrFile;              // in: the file name to start with; out: the full path chosen
    DWORD nMaxFile;               // bytes lpstrFile holds, its NUL included
    LPSTR lpstrFileTitle;         // out (optional): the chosen file's name without its directory
    DWORD nMaxFileTitle;          // bytes lpstrFileTitle holds
    LPCSTR lpstrInitialDir;       // directory shown first; null: the current one
    LPCSTR lpstrTitle;            // caption; null: "Open"
    DWORD Flags;                  // OFN_* bits
    WORD nFileOffset;             // out: where the name starts in lpstrFile
    WORD nFileExtension;          // out: where the extension starts in lpstrFile (0: none)
    LPCSTR lpstrDefExt;           // extension added to a typed name that has none
    LPARAM lCustData;             // not used
    void *lpfnHook;               // not used (no hooks here)
    LPCSTR lpTemplateName;        // not used
};
typedef OPENFILENAME *LPOPENFILENAME;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000

// Runs the chooser modally (the one queue keeps being served). Nonzero when
// a file was chosen and its path fitted in lpstrFile; 0 when cancelled or
// when the path does not fit (nothing is written then).
BOOL GetOpenFileName(LPOPENFILENAME ofn);

// What the caller asks of the print dialog and where the answer goes.
struct PRINTDLG {
    DWORD lStructSize;          // size the caller filled in (52 on the old platform; not checked)
    HWND hwndOwner;             // the window the dialog belongs to
    void *hDevMode;             // device mode in and out (not used here: null)
    void *hDevNames;            // device names in and out (not used here: null)
    HDC hDC;                    // out: the chosen printer's context (PD_RETURNDC)
    DWORD Flags;                // PD_* bits
    WORD nFromPage;             // page range (the Print dialog; not used by setup)
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;               // copies (not used by setup)
    HINSTANCE hInstance;        // template instance (no templates here)
    LPARAM lCustData;           // not used
    void *lpfnPrintHook;        // not used (no hooks here)
    void *lpfnSetupHook;        // not used
    LPCSTR lpPrintTemplateName; // not used
    LPCSTR lpSetupTemplateName; // not used
    void *hPrintTemplate;       // not used
    void *hSetupTemplate;       // not used
};
typedef PRINTDLG *LPPRINTDLG;

#define PD_PRINTSETUP 0x00000040
#define PD_RETURNDC 0x00000100

// Runs the printer choice modally (the one queue keeps being served).
// Nonzero when the user confirmed; with PD_RETURNDC, hDC is then the
// chosen printer's context (null if it could not be made) and the caller
// deletes it. 0 when cancelled.
BOOL PrintDlg(LPPRINTDLG pd);
