// Drivers for tests and benchmarks: acting as the user on icons, dialogs,
// the help viewer and the common dialogs, answering boxes without a person,
// and reading back what the layer did. Application code never includes it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win16/commdlg.h"
#include "win16/layer.h"
#include "win16/types.h"

// Reading back what a window or dialog holds.
BOOL GetScrollRange(HWND w, int bar, int *min, int *max);
int GetScrollPos(HWND w, int bar);
int GetDlgCtrlID(HWND control);
int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);  // at most size - 1 characters and a zero

namespace win16 {

// Answers message boxes without a person: the hook gets the box and gives
// the button pressed. With no hook the box is shown and waited for.
using MessageBoxHook = std::function<int(HWND owner, const std::string &text,
                                         const std::string &caption, UINT style)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Counts of MessageBeep calls and FlashWindow's current highlight.
int BeepCount();
bool IsFlashed(HWND w);

// The most timers that may run at once (SetTimer fails beyond it); by
// default there is no limit.
void SetTimerLimit(size_t limit);
// The period a window's timer was last set to, in milliseconds; -1 when no
// such timer runs.
int TimerInterval(HWND w, UINT id);

// The pairs of a classic filter list, as the file chooser reads them.
struct FileFilter {
    std::string description;  // what the user reads
    std::string patterns;     // "*.exe;*.com"
};
std::vector<FileFilter> ParseFilterList(LPCSTR list);

}  // namespace win16

namespace win16::test {

// ---------------------------------------------------------- the icon --
// Shows an iconic window as a status item of a tray on the session bus, as
// on a Wayland session, whatever the toolkit's platform (off: only there).
void UseStatusItems(bool on);
// Sets what ClosingForSystem answers.
void SetClosingForSystem(bool closing);
// A click on the icon: WM_NCLBUTTONDOWN, then the system menu opens. False
// when the window has no icon.
bool ClickIcon(HWND w);
// A double click on the icon: WM_QUERYOPEN, and the window opens if allowed.
bool DoubleClickIcon(HWND w);
// True while the icon's system menu is open.
bool SystemMenuShown(HWND w);
// Picks an item of the system menu as the user would (from the open menu,
// else from the window's menu): false, and nothing happens, for an item
// that is grayed, disabled, a popup, a separator or missing.
bool ChooseSystemMenuItem(HWND w, UINT id);

// ------------------------------------------------------------ dialogs --
// Runs action once the next dialog is shown, inside its modal loop (for a
// modeless dialog, once the queue hands it its first message).
void OnDialogShown(std::function<void(HWND dialog)> action);
// A click on a control (push button, check box, radio button): false, and
// nothing happens, when it is disabled or no such button.
bool ClickDlgItem(HWND dialog, int id);
// Focuses the control and types the text key by key, as a keyboard would;
// false when the control is disabled or takes no typing.
bool TypeIntoDlgItem(HWND dialog, int id, const std::string &text);
// A key pressed with the focus where it is (VK_RETURN, VK_ESCAPE, VK_TAB,
// the arrows); handled at once, as the dialog's loop would.
void PressKey(HWND dialog, int key);
// All text the dialog shows, caption first, then its controls' texts in
// template order, one per line.
std::string DialogText(HWND dialog);
// Whether the dialog is still running (not ended).
bool DialogRunning(HWND dialog);
// A double click with the mouse on line index of a list box: the line is
// selected (and focused) as the first click does, then double-clicked.
// false, and nothing happens, when the list is disabled, hidden, not a
// list box or has no such line.
bool DoubleClickListItem(HWND dialog, int id, int index);
// The user picks line index of a drop-down list; false as above.
bool SelectComboItem(HWND dialog, int id, int index);
// The selected part of an edit's text ("" with none or no such edit).
std::string SelectedText(HWND dialog, int id);

// ------------------------------------------------------- help viewer --
// What the viewer shows now.
struct HelpView {
    bool visible = false;    // the viewer window is open
    std::string title;       // its caption
    std::string file;        // the help file's name as the program gave it; "" for help on help
    std::string path;        // where that name was found; "" for help on help
    std::string anchor;      // the anchor shown, as written in the file; "" for the top
    std::string missingKey;  // the keyword that was not found ("" when none)
    std::string topLine;     // the text of the first line at the top of the view
    std::string text;        // the whole document as plain text
};
HelpView CurrentHelp();

// One WinHelp call, as the program made it.
struct HelpRequest {
    HWND owner;        // the window that asked
    std::string file;  // the file name ("" for null)
    UINT command;      // HELP_*
    std::string key;   // the keyword of HELP_KEY ("" otherwise)
    UINT_PTR data;     // the data as given (other commands)
};
// Every call since the last ClearHelpRequests, in order.
std::vector<HelpRequest> HelpRequests();
void ClearHelpRequests();

// Acting as the user on the viewer: its two buttons, a link to an anchor
// of the current file, the close box. False when the viewer is not open
// (or, for a link, the anchor is not in the file).
bool PressHelpContents();
bool PressHelpBack();
bool FollowHelpLink(const std::string &anchor);
bool CloseHelpViewer();

// ---------------------------------------------------- common dialogs --
// Answers the file chooser without a person: the hook gets the request and
// returns the chosen path, "" for cancel. An empty hook puts the real chooser back.
void SetOpenFileNameHook(std::function<std::string(const OPENFILENAME &)> hook);

// The printer a test's user chooses: the names CreateDC takes, as the
// WIN.INI "device" entry gives them.
struct PrinterChoice {
    bool confirmed;      // false: the user cancelled
    std::string device;  // device name (the system printer's name)
    std::string driver;  // "pdf": write a PDF file; else a system printer
    std::string port;    // the PDF's path for "pdf"
};
// Answers PrintDlg without a person. An empty hook puts the real dialog back.
void SetPrintDlgHook(std::function<PrinterChoice(const PRINTDLG &)> hook);

// ----------------------------------------------------------- printing --
// Called on a printer context after each line drawn (before its abort
// procedure): the page (from 1) and the lines drawn on it so far. An empty
// hook removes it.
void SetPrinterLineHook(std::function<void(HDC dc, int page, int line)> hook);

}  // namespace win16::test
