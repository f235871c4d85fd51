// What the dialog window (dialog.cpp) and its controls (controls.cpp) share.
// Internal to platform/user.
#pragma once

#include <QRect>

#include <string>
#include <vector>

#include "win16/dialog.h"

class QWidget;

namespace win16::impl::dialogs {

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
void SetChecked(HWND control, bool checked);
bool IsChecked(HWND control);
bool ClickControl(HWND control);
bool TypeInto(HWND control, const std::string &text);
bool TakesFocus(const Control &c);
bool IsPushButton(const Control &c);
void WatchKeys(QWidget *widget, HWND w);
// Acting as the user on a list box or drop-down list line, and reading an
// edit's selection, for the test hooks.
bool DoubleClickLine(HWND control, int index);
bool PickLine(HWND control, int index);
std::string SelectedPart(HWND control);

// dialog.cpp, for CreateDialog (modeless.cpp): the dialog made from its
// template, WM_INITDIALOG sent, not shown (visible: the template asks to
// be); null when it cannot be made. ArmShownHook hands it the test action
// waiting for the next dialog shown.
HWND MakeModelessDialog(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param, bool *visible);
void ArmShownHook(HWND dialog);

// The bit above the classic ones in a WM_KEYDOWN the layer posts for a
// dialog: Shift was held (Shift+Tab goes backwards).
constexpr LPARAM kShiftHeld = LPARAM(1) << 48;

}  // namespace win16::impl::dialogs
