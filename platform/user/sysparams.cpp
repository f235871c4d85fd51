// System settings and the session: the desktop wallpaper
// (SystemParametersInfo) and ending this process's part of the session to
// run a restart command (ExitWindows).
#include <QImage>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "internal.h"
#include "win16/x11.h"
#include "win16/kernel.h"

namespace win16::user {
namespace {

// What WM_WININICHANGE's lParam points to after a wallpaper change: the
// WIN.INI section the setting belongs to.
constexpr char kDesktopSection[] = "desktop";

// The image laid out over the whole screen from its top-left corner, as the
// classic desktop tiles its wallpaper; pixels 0xAARRGGBB, alpha opaque.
std::vector<uint32_t> Tiled(const QImage &loaded, int width, int height) {
    QImage image = loaded.convertToFormat(QImage::Format_RGB32);
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    const int iw = image.width(), ih = image.height();
    for (int y = 0; y < height; ++y) {
        const auto *src = reinterpret_cast<const uint32_t *>(image.constScanLine(y % ih));
        uint32_t *dst = out.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) dst[x] = src[x % iw] | 0xff000000u;
    }
    return out;
}

BOOL SetDeskWallpaper(LPCSTR name, UINT winIni) {
    if (!name || !*name) return FALSE;
    OFSTRUCT of{};
    if (OpenFile(name, &of, OF_EXIST) == HFILE_ERROR) return FALSE;
    QImage image(QString::fromLocal8Bit(of.szPathName));
    if (image.isNull()) return FALSE;
    int width = 0, height = 0;
    if (!win16::x11::ScreenSize(&width, &height)) return FALSE;
    std::vector<uint32_t> pixels = Tiled(image, width, height);
    if (!win16::x11::SetRootBackground(width, height, pixels.data())) return FALSE;
    // The name is stored as the caller gave it, so a bare name keeps being
    // found wherever the search finds it.
    if ((winIni & SPIF_UPDATEINIFILE) && !WriteProfileString(kDesktopSection, "Wallpaper", name))
        return FALSE;
    if (winIni & SPIF_SENDWININICHANGE)
        SendToTopLevel(WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(kDesktopSection));
    return TRUE;
}

// The session goes on after all: windows that agreed to end hear so.
void SessionContinues() { SendToTopLevel(WM_ENDSESSION, FALSE, 0); }

std::string Trimmed(const std::string &s) {
    size_t first = 0, last = s.size();
    while (first < last && std::isspace(static_cast<unsigned char>(s[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(s[last - 1]))) --last;
    return s.substr(first, last - first);
}

}  // namespace
}  // namespace win16::user

using namespace win16::user;

BOOL SystemParametersInfo(UINT action, UINT, LPVOID pvParam, UINT winIni) {
    switch (action) {
    case SPI_SETDESKWALLPAPER:
        return SetDeskWallpaper(static_cast<LPCSTR>(pvParam), winIni);
    default:
        return FALSE;  // no other setting is offered
    }
}

// The classic call restarts the whole windowing system and does not return
// when it succeeds. Here the desktop session belongs to someone else, so
// only this process's part of it ends: once every window has agreed and has
// been told the session ends, the restart command from WIN.INI is started,
// the process's top-level windows are destroyed (a program's WM_DESTROY
// ends its message loop as it does on any close) and the call answers TRUE.
// No restart command set counts as a refusal, as when another program
// refuses: the windows hear WM_ENDSESSION(FALSE) and the call answers FALSE.
// A restart command that cannot be started also answers FALSE; the windows
// stay, since nothing would come back in their place.
BOOL ExitWindows(DWORD code, UINT) {
    if (code != EW_RESTARTWINDOWS) return FALSE;  // ending the user's whole session is not ours to do
    for (HWND w : TopLevelWindows()) {
        if (FindWindow(w) && !SendMessage(w, WM_QUERYENDSESSION, 0, 0)) {
            SessionContinues();
            return FALSE;
        }
    }
    std::string buffer(4096, '\0');
    int n = GetProfileString("windows", "restart", "", buffer.data(), int(buffer.size()));
    std::string command = Trimmed(buffer.substr(0, size_t(n > 0 ? n : 0)));
    if (command.empty()) {
        SessionContinues();
        return FALSE;
    }
    SendToTopLevel(WM_ENDSESSION, TRUE, 0);
    UINT_PTR started = reinterpret_cast<UINT_PTR>(WinExec(command.c_str(), SW_SHOWNORMAL));
    if (started < 32) {
        const char *why = win16::WinExecErrorText(unsigned(started));
        std::fprintf(stderr, "ExitWindows: the restart command `%s' could not be started (code %u%s%s)\n",
                     command.c_str(), unsigned(started), *why ? ": " : "", why);
        return FALSE;
    }
    for (HWND w : UnownedWindows())
        if (FindWindow(w)) DestroyWindow(w);
    for (HWND w : TopLevelWindows())
        if (FindWindow(w)) DestroyWindow(w);
    return TRUE;
}
