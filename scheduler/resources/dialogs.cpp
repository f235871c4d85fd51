// The dialog templates, positions and sizes in dialog units.
#include "tikora.h"

#include <iterator>

namespace {

constexpr DWORD kModalStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION;

const DLGITEM kOptionsItems[] = {
    {-1, DI_GROUPBOX, "Logging", 6, 0, 100, 50, WS_GROUP},
    {201, DI_AUTOCHECKBOX, "&Log transactions", 10, 14, 90, 10, WS_TABSTOP},
    {202, DI_EDIT, "", 10, 30, 90, 12, WS_BORDER | ES_AUTOHSCROLL | ES_UPPERCASE},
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

const DLGTEMPLATE kOptions = {
    "Tikora Options", "Helv", 8, 20, 20, 180, 128, kModalStyle,
    kOptionsItems, int(std::size(kOptionsItems)),
};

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

const DLGTEMPLATE kAbout = {
    "About Tikora", "system", 10, 20, 20, 165, 132, kModalStyle,
    kAboutItems, int(std::size(kAboutItems)),
};

}  // namespace

void RegisterDialogs() {
    RegisterDialogTemplate("dlgOptions", &kOptions);
    RegisterDialogTemplate("dlgAbout", &kAbout);
}
