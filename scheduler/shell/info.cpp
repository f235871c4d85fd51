// The info window: three centred lines repainted every ten seconds. The
// check mark of "Info..." in the main window's system menu follows its life.

#include <cstdio>

#include "tikora.h"
#include "win16/gdi.h"

namespace {

constexpr const char *kInfoClass = "FooBarII";
constexpr const char *kInfoCaption = "Tikora Info";
constexpr DWORD kInfoStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr UINT kInfoTimer = 4;
constexpr UINT kInfoPeriod = 10000;
// Wanted client area, in characters of the window's font.
constexpr int16_t kColumns = 52;
constexpr int16_t kRows = 3;
// Wanted client origin on the screen.
constexpr int16_t kLeft = 20;
constexpr int16_t kTop = 30;

char uptimeText[64];             // FormatUptime's line
std::function<uint64_t()> ticks;  // the tick source; empty: the system's
std::string lastText;            // what the latest paint drew

// Milliseconds since boot, 64 bits wide: a 32-bit count wraps after 49.7
// days, and machines here run for months.
uint64_t Ticks() { return ticks ? ticks() : win16::TickCount64(); }

void SetInfoCheck(HWND w, UINT check) {
    if (HWND main = GetParent(w))
        CheckMenuItem(GetSystemMenu(main, FALSE), IDM_INFO, MF_BYCOMMAND | check);
}

void Paint(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    RECT client{};
    GetClientRect(w, &client);
    std::string text = CurrentTimeText() + "\n" + FormatUptime() + "\n" +
                       FormatText("%2d task(s) in %s.", TaskCount, kIniFile);
    DrawText(dc, text.c_str(), -1, &client, DT_CENTER);
    lastText = text;
    EndPaint(w, &ps);
}

}  // namespace

const char *FormatUptime() {
    uint64_t seconds = Ticks() / 1000u;
    uint64_t days = seconds / 86400u;
    uint64_t hours = (seconds % 86400u) / 3600u;
    uint64_t minutes = ((seconds % 86400u) % 3600u) / 60u;
    std::snprintf(uptimeText, sizeof uptimeText, "Up %2llu day(s), %2llu hour(s) and %2llu minute(s).",
                  (unsigned long long)days, (unsigned long long)hours, (unsigned long long)minutes);
    return uptimeText;
}

void SetTickSource(std::function<uint64_t()> source) { ticks = std::move(source); }

std::string LastInfoText() { return lastText; }

LRESULT INFOWNDPROC(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        SetInfoCheck(w, MF_CHECKED);
        SetTimer(w, kInfoTimer, kInfoPeriod, nullptr);
        return 0;
    case WM_DESTROY:
        KillTimer(w, kInfoTimer);
        SetInfoCheck(w, MF_UNCHECKED);
        if (InfoWindow == w) InfoWindow = nullptr;
        return 0;
    case WM_PAINT:
        Paint(w);
        return 0;
    case WM_TIMER:
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    }
    return DefWindowProc(w, msg, wParam, lParam);
}

HWND CreateInfoWindow(HWND main) {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = INFOWNDPROC;
    wc.hInstance = AppInstance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kInfoClass;
    RegisterClass(&wc);  // fails from the second opening on: the class is there

    HWND w = CreateWindow(kInfoClass, kInfoCaption, kInfoStyle, 0, 0, 0, 0, main, nullptr, AppInstance, nullptr);
    if (!w) return nullptr;

    TEXTMETRIC tm{};
    HDC dc = GetDC(w);
    GetTextMetrics(dc, &tm);
    ReleaseDC(w, dc);
    int16_t charWidth = int16_t(tm.tmAveCharWidth);
    int16_t charHeight = int16_t(tm.tmHeight + tm.tmExternalLeading);
    RECT r{kLeft, kTop, int16_t(kLeft + kColumns * charWidth), int16_t(kTop + kRows * charHeight)};
    AdjustWindowRect(&r, kInfoStyle, FALSE);
    MoveWindow(w, r.left, r.top, int16_t(r.right - r.left), int16_t(r.bottom - r.top), FALSE);

    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    return w;
}
