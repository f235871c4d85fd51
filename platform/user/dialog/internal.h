// What the dialog modules share among themselves: the templates
// (template.cpp), the dialog window and its layout (layout.cpp), the modal
// loop (modal.cpp), the dialog keyboard and the focus (keys.cpp), the
// controls (controls.cpp, lists.cpp). Internal to platform/user.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win16/dialog.h"
#include "win16/layer.h"
#include "win16/user.h"

class QWidget;

namespace win16::user::dialog {

struct Control {
    HWND dialog;       // the dialog it belongs to
    int id;            // its id
    DLGITEMKIND kind;  // what it is
    DWORD style;       // WS_*, ES_*, LBS_*, CBS_* bits from the template
    QWidget *inner;    // the Qt control inside the window's widget
};
const Control *ControlOf(HWND w);
std::vector<HWND> ControlsOf(HWND dialog);
HWND CreateControl(HWND dialog, const DLGITEM &item, const QRect &pixels, HINSTANCE instance);
bool ClickControl(HWND control);
bool TypeInto(HWND control, const std::string &text);
bool TakesFocus(const Control &c);
bool IsPushButton(const Control &c);
void WatchKeys(QWidget *widget, HWND w);
// Reading an edit's selection, for the test hooks.
std::string SelectedPart(HWND control);
// Texts between the program's bytes and the toolkit.
QString Text(const std::string &s);
std::string Bytes(const QString &s);
// WM_COMMAND with the notification code to the control's dialog.
void Notify(HWND control, WORD code);

// lists.cpp: list boxes (LBS_* style) and drop-down lists.
QWidget *MakeListBox(HWND w, DWORD style, QWidget *host);
QWidget *MakeDropDownList(HWND w, QWidget *host);
// Their height from the template's: whole lines, or one closed line.
void FitList(HWND w, const DLGITEM &item, QWidget *inner, const QRect &pixels);
LRESULT ListMessage(HWND w, const Control &c, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboMessage(HWND w, const Control &c, UINT msg, WPARAM wParam, LPARAM lParam);
// Acting as the user on a list box or drop-down list line, for the test hooks.
bool DoubleClickLine(HWND control, int index);
bool PickLine(HWND control, int index);

// template.cpp: a registered template, copied so the program's data
// may be temporary.
struct Template {
    std::string caption;        // window caption
    std::string fontName;       // font face as the template names it
    int pointSize;              // font size
    QRect units;                // position and size, dialog units
    DWORD style;                // WS_* bits
    std::vector<DLGITEM> items; // controls (texts point into texts below)
    std::vector<std::unique_ptr<std::string>> texts;  // owns the items' texts
};
// The template registered under name (names ignore case); null, with a
// message naming the caller, when there is none.
const Template *FindTemplate(LPCSTR name, const char *caller);
QFont TemplateFont(const Template &t);
// Dialog base units: the average width of the letters and the line height.
QSize BaseUnits(const QFont &font);
QRect ToPixels(const QSize &base, int x, int y, int cx, int cy);

// layout.cpp: the dialog window and its controls made from the
// template, hidden; null when it cannot be made.
HWND CreateDialogWindow(HINSTANCE instance, const Template &t, HWND owner);
// The top-level window a child belongs to (the window itself otherwise).
HWND TopLevelOf(HWND w);

// modal.cpp: a running dialog, modal or modeless.
struct Running {
    DLGPROC proc;          // the program's dialog procedure
    bool ended = false;    // EndDialog was called
    int result = 0;        // what EndDialog was given
    int defaultId = IDOK;  // the default push button's id
    std::function<void(HWND)> shown;  // the test hook's action, once
    bool modeless = false;            // CreateDialog: forgotten when its window goes
};
Running *RunningOf(HWND dialog);
void ForgetRunning(HWND dialog);
// Posted to a dialog once it is shown, so the test hook runs inside its loop.
constexpr UINT kShownMessage = 0x7FF0;
// Runs the test hook waiting for this dialog, once.
void RunShownHook(HWND dialog);

// keys.cpp: the focus and the dialog keyboard.
HWND FocusedWindow();
void FollowToolkitFocus();
// The next (or previous) control with a tab stop that can take the focus.
HWND NextTabItem(HWND dialog, HWND from, bool backwards);
void FocusControl(HWND control, bool selectAll);

// For CreateDialog (modeless.cpp): the dialog made from its template,
// WM_INITDIALOG sent, not shown (visible: the template asks to be); null
// when it cannot be made. ArmShownHook hands it the test action waiting for
// the next dialog shown.
HWND MakeModelessDialog(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, bool *visible);
void ArmShownHook(HWND dialog);

// The bit above the classic ones in a WM_KEYDOWN the layer posts for a
// dialog: Shift was held (Shift+Tab goes backwards).
constexpr LPARAM kShiftHeld = LPARAM(1) << 48;

}  // namespace win16::user::dialog
