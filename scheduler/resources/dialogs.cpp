// The dialog templates, positions and sizes in dialog units.
#include "tikora.h"

#include <iterator>

namespace {

// Every template below except the print-cancel one takes this style: a popup with a caption and a
// modal frame, but no system menu.
constexpr DWORD kModalStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION;

// Each item gives its id, kind and text, then x, y, width and height in dialog units, then extra
// style bits; -1 is used for items with no id of their own. Array order is tab and group order:
// WS_GROUP starts a new group, and auto radio buttons uncheck one another only within their group.
// So Loud, Soft and Off exclude each other, but not the Default Period buttons, which follow the
// next group box.
const DLGITEM kOptionsItems[] = {
    {-1, DI_GROUPBOX, "Logging", 6, 0, 100, 50, WS_GROUP},
    {201, DI_AUTOCHECKBOX, "&Log transactions", 10, 14, 90, 10, WS_TABSTOP},
    {202, DI_EDIT, "", 10, 30, 90, 12, WS_BORDER | ES_AUTOHSCROLL},
    {-1, DI_GROUPBOX, "Error Reporting", 110, 0, 65, 50, WS_GROUP},
    {203, DI_AUTORADIOBUTTON, "L&oud", 115, 15, 39, 10, WS_TABSTOP},
    {204, DI_AUTORADIOBUTTON, "&Soft", 115, 25, 39, 10, WS_TABSTOP},
    {205, DI_AUTORADIOBUTTON, "O&ff", 115, 35, 39, 10, WS_TABSTOP},
    {-1, DI_GROUPBOX, "Default Period", 6, 54, 58, 68, WS_GROUP},
    {206, DI_AUTORADIOBUTTON, "&As specified", 10, 66, 52, 10, 0},
    {207, DI_AUTORADIOBUTTON, "&Hourly", 10, 76, 39, 10, 0},
    {208, DI_AUTORADIOBUTTON, "&Daily", 10, 86, 39, 10, 0},
    {209, DI_AUTORADIOBUTTON, "&Weekly", 10, 96, 39, 10, 0},
    {210, DI_AUTORADIOBUTTON, "&Monthly", 10, 106, 39, 10, 0},
    {211, DI_AUTOCHECKBOX, "S&ystem logging", 68, 66, 70, 10, WS_GROUP | WS_TABSTOP},
    {1, DI_DEFPUSHBUTTON, "&Ok", 76, 108, 40, 14, WS_TABSTOP},
    {2, DI_BUTTON, "&Cancel", 126, 108, 40, 14, WS_GROUP | WS_TABSTOP},
    {212, DI_AUTOCHECKBOX, "Suspicious e&xtention warning", 68, 78, 107, 10, WS_TABSTOP},
};

// The fields are caption, font name and point size, position and size in dialog units, window
// style, and the item table with its count. std::size keeps the count in step with the table when
// items are added or removed.
const DLGTEMPLATE kOptions = {
    "Tikora Options", "Helv", 8, 20, 20, 180, 128, kModalStyle,
    kOptionsItems, int(std::size(kOptionsItems)),
};

// The icon item takes an icon resource name as its text, not text to show. The black rect draws a
// bar between the heading and the description below it.
const DLGITEM kAboutItems[] = {
    {-1, DI_ICON, "icnAppIcon", 20, 10, 16, 16, 0},
    {-1, DI_CTEXT, "Tikora\nDesktop task scheduler\nVersion 1.0", 46, 4, 114, 34, 0},
    {-1, DI_BLACKRECT, "", 5, 40, 155, 5, 0},
    {-1, DI_LTEXT,
     "Tikora starts your programs and meta tasks at the times, days and months you choose, "
     "and keeps a log of what it did.",
     10, 50, 150, 48, 0},
    {-1, DI_LTEXT, "Everything is done from the icon's system menu.", 10, 100, 95, 20, 0},
    {-1, DI_LTEXT, "Tasks and settings live in TIKORA.INI.", 10, 122, 150, 10, 0},
    {1, DI_DEFPUSHBUTTON, "&Ok", 110, 100, 40, 20, WS_TABSTOP},
};

// Only this template asks for the "system" font at 10 points, and dialog units scale from the
// template's font. So the same numbers give this dialog a different pixel size from the Helv 8
// ones.
const DLGTEMPLATE kAbout = {
    "About Tikora", "system", 10, 20, 20, 165, 132, kModalStyle,
    kAboutItems, int(std::size(kAboutItems)),
};

// Ids 206 to 210 repeat those of the Options dialog's Default Period buttons, so the period radio
// buttons answer to the same ids in both dialogs. The two narrow edits, 433 and 434, share the one
// Time label.
const DLGITEM kAddTaskItems[] = {
    {-1, DI_LTEXT, "&Task title:", 8, 6, 100, 8, WS_GROUP},
    {401, DI_EDIT, "", 6, 16, 102, 12, WS_BORDER | WS_TABSTOP},
    {-1, DI_LTEXT, "Meta tasks", 112, 6, 86, 8, 0},
    {432, DI_COMBOBOX, "", 112, 16, 84, 58, CBS_DROPDOWNLIST | WS_VSCROLL},
    {-1, DI_LTEXT, "&Command:", 6, 32, 188, 8, 0},
    {402, DI_EDIT, "", 6, 42, 190, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {428, DI_AUTORADIOBUTTON, "Minimi&zed", 6, 60, 44, 10, WS_GROUP | WS_TABSTOP},
    {427, DI_AUTORADIOBUTTON, "De&fault", 56, 60, 36, 10, WS_TABSTOP},
    {429, DI_AUTORADIOBUTTON, "Ma&ximized", 98, 60, 46, 10, WS_TABSTOP},
    {403, DI_BUTTON, "&Browse...", 156, 58, 40, 14, WS_GROUP},
    {-1, DI_BLACKRECT, "", 6, 76, 190, 4, 0},
    {-1, DI_LTEXT, "T&ime:", 12, 82, 19, 8, WS_GROUP},
    {433, DI_EDIT, "", 6, 92, 14, 12, WS_BORDER | WS_TABSTOP},
    {434, DI_EDIT, "", 22, 92, 14, 12, WS_BORDER | WS_TABSTOP},
    {430, DI_GROUPBOX, "&Days", 6, 108, 60, 88, WS_GROUP},
    {4097, DI_AUTOCHECKBOX, "Sunday", 12, 122, 40, 10, WS_TABSTOP},
    {4098, DI_AUTOCHECKBOX, "Monday", 12, 132, 40, 10, 0},
    {4100, DI_AUTOCHECKBOX, "Tuesday", 12, 142, 40, 10, 0},
    {4104, DI_AUTOCHECKBOX, "Wednesday", 12, 152, 50, 10, 0},
    {4112, DI_AUTOCHECKBOX, "Thursday", 12, 162, 40, 10, 0},
    {4128, DI_AUTOCHECKBOX, "Friday", 12, 172, 40, 10, 0},
    {4160, DI_AUTOCHECKBOX, "Saturday", 12, 182, 40, 10, 0},
    {-1, DI_LTEXT, "Da&y:", 50, 82, 20, 8, WS_GROUP},
    {435, DI_EDIT, "", 50, 92, 16, 12, WS_BORDER | WS_TABSTOP},
    {431, DI_GROUPBOX, "&Months", 70, 108, 75, 88, WS_GROUP},
    {8193, DI_AUTOCHECKBOX, "Jan", 80, 130, 27, 10, WS_TABSTOP},
    {8194, DI_AUTOCHECKBOX, "Feb", 80, 140, 27, 10, 0},
    {8196, DI_AUTOCHECKBOX, "Mar", 80, 150, 28, 10, 0},
    {8200, DI_AUTOCHECKBOX, "Apr", 80, 160, 27, 10, 0},
    {8208, DI_AUTOCHECKBOX, "May", 80, 170, 30, 10, 0},
    {8224, DI_AUTOCHECKBOX, "Jun", 80, 180, 27, 10, 0},
    {8256, DI_AUTOCHECKBOX, "Jul", 116, 130, 27, 10, 0},
    {8320, DI_AUTOCHECKBOX, "Aug", 116, 140, 28, 10, 0},
    {8448, DI_AUTOCHECKBOX, "Sep", 116, 150, 28, 10, 0},
    {8704, DI_AUTOCHECKBOX, "Oct", 116, 160, 27, 10, 0},
    {9216, DI_AUTOCHECKBOX, "Nov", 116, 170, 28, 10, 0},
    {10240, DI_AUTOCHECKBOX, "Dec", 116, 180, 28, 10, 0},
    {206, DI_AUTORADIOBUTTON, "As &shown", 152, 86, 44, 10, WS_GROUP | WS_TABSTOP},
    {207, DI_AUTORADIOBUTTON, "&Hourly", 152, 96, 39, 10, WS_TABSTOP},
    {208, DI_AUTORADIOBUTTON, "Dai&ly", 152, 106, 39, 10, WS_TABSTOP},
    {209, DI_AUTORADIOBUTTON, "&Weekly", 152, 116, 39, 10, WS_TABSTOP},
    {210, DI_AUTORADIOBUTTON, "Mo&nthly", 152, 126, 39, 10, WS_TABSTOP},
    {426, DI_BUTTON, "&Add", 156, 142, 40, 14, WS_GROUP | WS_TABSTOP},
    {1, DI_BUTTON, "&Ok", 156, 160, 40, 14, WS_TABSTOP},
    {2, DI_BUTTON, "&Cancel", 156, 178, 40, 14, WS_TABSTOP},
    {440, DI_AUTOCHECKBOX, "One-s&hot task", 80, 92, 58, 10, WS_TABSTOP},
};

// The height of 202 covers the Days and Months group boxes, which reach down to 196 (108 plus 88).
const DLGTEMPLATE kAddTask = {
    "Add task", "Helv", 8, 20, 20, 203, 202, kModalStyle,
    kAddTaskItems, int(std::size(kAddTaskItems)),
};

// LBS_NOTIFY makes the list box tell its owner about selection changes and double clicks.
// LBS_DISABLENOSCROLL keeps the scroll bar on screen, greyed out, when the whole queue fits.
const DLGITEM kTaskListItems[] = {
    {301, DI_LISTBOX, "", 4, 14, 206, 72, WS_BORDER | WS_VSCROLL | LBS_DISABLENOSCROLL | LBS_NOTIFY | WS_TABSTOP},
    {-1, DI_LTEXT, "Current task queue:", 4, 4, 66, 8, WS_GROUP},
    {302, DI_BUTTON, "&Add...", 4, 100, 40, 14, WS_TABSTOP},
    {303, DI_BUTTON, "&Delete", 48, 100, 40, 14, WS_TABSTOP},
    {1, DI_DEFPUSHBUTTON, "Do&ne", 170, 100, 40, 14, WS_TABSTOP},
    {305, DI_RTEXT, "Mon Jan 02 02:03:55 1980", 72, 4, 138, 8, WS_GROUP},
    {306, DI_CTEXT, "0 tasks in TIKORA.INI", 2, 80, 208, 8, WS_GROUP},
};

const DLGTEMPLATE kTaskList = {
    "Tikora Tasks", "Helv", 8, 20, 20, 214, 124, kModalStyle,
    kTaskListItems, int(std::size(kTaskListItems)),
};

// Shown while the log prints; modeless, so the printing goes on under it.
const DLGITEM kPrintCancelItems[] = {
    {2, DI_DEFPUSHBUTTON, "&Cancel", 62, 30, 40, 14, WS_TABSTOP},
    {-1, DI_CTEXT, "Printing log file:", 2, 6, 156, 8, 0},
    {501, DI_CTEXT, "", 2, 16, 156, 8, SS_NOPREFIX},  // a path shows whole, "&" too
};

// Unlike the others, this one carries WS_VISIBLE and WS_SYSMENU: it appears as soon as it is
// created, without a ShowWindow call, and has a system menu. Its only button has id 2, the cancel
// id, and is the default, so Enter also asks to cancel.
const DLGTEMPLATE kPrintCancel = {
    "Tikora", "Helv", 8, 20, 20, 160, 50, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    kPrintCancelItems, int(std::size(kPrintCancelItems)),
};

}  // namespace

// Ties each template to the name a dialog is later created under. The templates and their item
// tables are namespace-scope constants, so the addresses handed over stay valid for the whole run.
void RegisterDialogs() {
    RegisterDialogTemplate("dlgOptions", &kOptions);
    RegisterDialogTemplate("dlgAbout", &kAbout);
    RegisterDialogTemplate("dlgAddTasks", &kAddTask);
    RegisterDialogTemplate("dlgTaskList", &kTaskList);
    RegisterDialogTemplate("dlgPrintCancel", &kPrintCancel);
}
