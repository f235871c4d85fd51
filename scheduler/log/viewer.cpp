// The log viewer: the whole activity log, one file line per row, in a
// resizable, scrollable window that jumps to the end whenever an entry is
// appended. Also LogText, the one in-memory copy of the log's lines that the
// viewer and a print job share.
#include <algorithm>
#include <cstdio>
#include <new>

#include "tikora.h"
#include "win16/gdi.h"

namespace {

constexpr const char *kViewerClass = "FooBar";
constexpr DWORD kViewerStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                               WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VSCROLL | WS_HSCROLL;
constexpr const char *kDefaultWindowPos = "10,10,610,210";
constexpr int kDocumentColumns = 100;  // the view scrolls as if every line were this wide

// Why the log could not be loaded, and what the user is told.
enum class LoadFault { kNone, kOpen, kMemory };
const char *const kLoadMessages[] = {
    "",
    "Ooops. Couldn't open log file.",
    "Uh oh. Not enough memory to load log file.",
};

// The process's one copy of the log's lines.
struct SharedText {
    std::shared_ptr<LogText> text;  // null while no one holds it
    int holders = 0;                // the viewer and print jobs holding it
};
SharedText shared;

// The one viewer's state. Sizes in pixels, positions in lines and in
// average character widths.
struct Viewer {
    LogTextHandle text;      // the viewer's hold on LogText; null: none
    int lines = -1;          // line count of that text, -1 after a failed reload
    int charWidth = 1;       // tmAveCharWidth of the default font
    int lineHeight = 1;      // tmHeight of the default font
    int documentWidth = 0;   // kDocumentColumns average characters
    int clientWidth = 0;     // last client size
    int clientHeight = 0;
    int vertPos = 0;         // file line shown on the second row
    int vertMax = 0;         // largest vertical position
    int horzPos = 0;         // first column shown, in average characters
    int horzMax = 0;         // largest horizontal position
    int showState = SW_SHOWNORMAL;  // 1 restored, 3 maximized, 7 minimized
    bool created = false;    // WM_CREATE succeeded: the destroy step saves and unchecks
};
Viewer viewer;
std::vector<LogRow> lastRows;  // what the latest paint drew

// A line end is LF, with or without a CR before it. Lines longer than a
// piece are held as several strings; a file ending with a line end has an
// empty last string, as reading it line by line finds.
void SplitLines(const std::string &content, std::vector<std::string> &lines) {
    size_t start = 0;
    for (;;) {
        size_t end = content.find('\n', start);
        bool last = end == std::string::npos;
        size_t stop = last ? content.size() : end;
        size_t length = stop - start;
        if (!last && length > 0 && content[stop - 1] == '\r') --length;
        if (length == 0) lines.emplace_back();
        for (size_t offset = 0; offset < length; offset += kLogTextPiece)
            lines.emplace_back(content, start + offset, std::min(kLogTextPiece, length - offset));
        if (last) break;
        start = end + 1;
    }
}

LoadFault Load(LogText &out) {
    std::string path = ResolveLogPath();
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return LoadFault::kOpen;
    LoadFault fault = LoadFault::kNone;
    try {
        std::string content;
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
        if (std::ferror(file))  // a directory, or the disk failed
            fault = LoadFault::kOpen;
        else
            SplitLines(content, out.lines);
    } catch (const std::bad_alloc &) {
        fault = LoadFault::kMemory;
    }
    std::fclose(file);
    return fault;
}

// LogWindowStyle as a show code; anything but the three states the viewer
// saves opens it restored, so a bad value cannot hide it.
int SavedShowState() {
    int state = int(GetPrivateProfileInt(kOptionsSection, "LogWindowStyle", SW_SHOWNORMAL, kIniFile));
    return state == SW_SHOWMAXIMIZED || state == SW_SHOWMINNOACTIVE ? state : SW_SHOWNORMAL;
}

RECT SavedWindowPos() {
    char text[kTextBuffer] = {};
    GetPrivateProfileString(kOptionsSection, "WindowPos", kDefaultWindowPos, text, sizeof text, kIniFile);
    RECT r{};
    int left, top, right, bottom;
    if (std::sscanf(text, "%d,%d,%d,%d", &left, &top, &right, &bottom) == 4)
        r = RECT{left, top, right, bottom};
    else
        std::sscanf(kDefaultWindowPos, "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom);
    return r;
}

void SetViewCheck(HWND w, UINT check) {
    if (HWND owner = GetParent(w)) CheckMenuItem(GetSystemMenu(owner, FALSE), IDM_VIEWLOG, MF_BYCOMMAND | check);
}

int VertMaxFor(int clientHeight) {
    return std::max(0, viewer.lines - clientHeight / viewer.lineHeight + 2);
}

void SetVertBar(HWND w) {
    SetScrollRange(w, SB_VERT, 0, viewer.vertMax, FALSE);
    SetScrollPos(w, SB_VERT, viewer.vertPos, TRUE);
}

void SetHorzBar(HWND w) {
    SetScrollRange(w, SB_HORZ, 0, viewer.horzMax, FALSE);
    SetScrollPos(w, SB_HORZ, viewer.horzPos, TRUE);
}

LRESULT OnCreate(HWND w) {
    viewer.created = false;
    viewer.lines = AcquireLogText(&viewer.text);
    if (viewer.lines < 0) return -1;

    TEXTMETRIC tm{};
    HDC dc = GetDC(w);
    GetTextMetrics(dc, &tm);
    ReleaseDC(w, dc);
    viewer.charWidth = std::max(1, tm.tmAveCharWidth);
    viewer.lineHeight = std::max(1, tm.tmHeight);
    viewer.documentWidth = kDocumentColumns * viewer.charWidth;

    RECT client{};
    GetClientRect(w, &client);
    // The layer reports a size only when it changes, not when first shown.
    viewer.clientWidth = client.right;
    viewer.clientHeight = client.bottom;
    viewer.vertPos = 0;
    viewer.vertMax = VertMaxFor(client.bottom);
    SetVertBar(w);
    viewer.horzPos = 0;
    viewer.horzMax = std::max(0, (viewer.documentWidth - client.right) / viewer.charWidth + 2);
    SetHorzBar(w);

    viewer.showState = SavedShowState();
    LogChanged = false;
    SetViewCheck(w, MF_CHECKED);
    viewer.created = true;
    return 0;
}

void OnSize(HWND w, WPARAM type, LPARAM size) {
    if (type == 0) viewer.showState = SW_SHOWNORMAL;
    else if (type == 1) viewer.showState = SW_SHOWMINNOACTIVE;
    else if (type == 2) viewer.showState = SW_SHOWMAXIMIZED;
    viewer.clientWidth = LOWORD(size);
    viewer.clientHeight = HIWORD(size);
    viewer.vertMax = VertMaxFor(viewer.clientHeight);
    viewer.vertPos = std::min(viewer.vertPos, viewer.vertMax);
    SetVertBar(w);
    viewer.horzMax = std::max(0, (viewer.documentWidth - viewer.clientWidth) / viewer.charWidth + 2);
    viewer.horzPos = std::min(viewer.horzPos, viewer.horzMax);
    SetHorzBar(w);
}

// After an append, read the file again and show its end, unless a print
// job still holds the copy: then the next paint tries again.
void Reload(HWND w) {
    int others = LogTextHolders() - (viewer.text ? 1 : 0);
    if (!LogChanged || others > 0) return;
    if (viewer.text) ReleaseLogText(viewer.text);
    viewer.lines = AcquireLogText(&viewer.text);
    RECT client{};
    GetClientRect(w, &client);
    viewer.vertMax = VertMaxFor(client.bottom);
    viewer.vertPos = viewer.vertMax;
    SetVertBar(w);
    LogChanged = false;
}

void OnPaint(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    Reload(w);
    lastRows.clear();
    int first = std::max(0, ps.rcPaint.top / viewer.lineHeight + viewer.vertPos - 1);
    int last = std::min(viewer.lines, ps.rcPaint.bottom / viewer.lineHeight + viewer.vertPos);
    if (viewer.text) {
        const std::vector<std::string> &lines = viewer.text->lines;
        int x = (1 - viewer.horzPos) * viewer.charWidth;
        for (int i = first; i < last && i < int(lines.size()); ++i) {
            int y = (i - viewer.vertPos + 1) * viewer.lineHeight;
            const std::string &line = lines[size_t(i)];
            TabbedTextOut(dc, x, y, line.c_str(), int(line.size()), 0, nullptr, 0);
            lastRows.push_back({x, y, line});
        }
    }
    EndPaint(w, &ps);
}

// The step a scroll code asks for, before clamping.
int ScrollStep(WPARAM code, LPARAM lParam, int pos, int max, int page) {
    switch (code) {
    case SB_LINEUP: return -1;
    case SB_LINEDOWN: return 1;
    case SB_PAGEUP: return -std::max(1, page);
    case SB_PAGEDOWN: return std::max(1, page);
    case SB_THUMBTRACK: return int(int32_t(uint32_t(UINT_PTR(lParam)))) - pos;
    case SB_TOP: return -pos;
    case SB_BOTTOM: return max - pos;
    default: return 0;  // SB_THUMBPOSITION, SB_ENDSCROLL: the thumb already led the view
    }
}

void OnVScroll(HWND w, WPARAM code, LPARAM lParam) {
    int d = ScrollStep(code, lParam, viewer.vertPos, viewer.vertMax, viewer.clientHeight / viewer.lineHeight);
    d = std::max(-viewer.vertPos, std::min(d, viewer.vertMax - viewer.vertPos));
    if (d == 0) return;
    viewer.vertPos += d;
    ScrollWindow(w, 0, -d * viewer.lineHeight, nullptr, nullptr);
    SetScrollPos(w, SB_VERT, viewer.vertPos, TRUE);
    UpdateWindow(w);
}

void OnHScroll(HWND w, WPARAM code, LPARAM lParam) {
    int d = ScrollStep(code, lParam, viewer.horzPos, viewer.horzMax, viewer.clientWidth / viewer.charWidth);
    d = std::max(-viewer.horzPos, std::min(d, viewer.horzMax - viewer.horzPos));
    if (d == 0) return;
    viewer.horzPos += d;
    ScrollWindow(w, -d * viewer.charWidth, 0, nullptr, nullptr);
    SetScrollPos(w, SB_HORZ, viewer.horzPos, TRUE);
}

void OnDestroy(HWND w) {
    // A window whose creation was refused has nothing to save: its state
    // would be the previous viewer's.
    if (!viewer.created) return;
    viewer.created = false;
    // The layer reports no size change for becoming an icon, nor for a
    // maximized size equal to the old one: ask it how the window is shown.
    if (IsWindowVisible(w))
        viewer.showState = IsIconic(w) ? SW_SHOWMINNOACTIVE : IsZoomed(w) ? SW_SHOWMAXIMIZED : viewer.showState;
    RECT r{};
    GetWindowRect(w, &r);
    if (viewer.showState == SW_SHOWNORMAL) {
        std::string pos = FormatText("%d,%d,%d,%d", int(r.left), int(r.top), int(r.right), int(r.bottom));
        WritePrivateProfileString(kOptionsSection, "WindowPos", pos.c_str(), kIniFile);
    }
    WritePrivateProfileString(kOptionsSection, "LogWindowStyle", std::to_string(viewer.showState).c_str(), kIniFile);
    SetViewCheck(w, MF_UNCHECKED);
    if (viewer.text) ReleaseLogText(viewer.text);
    viewer.lines = -1;
    lastRows.clear();
    if (LogViewerWindow == w) LogViewerWindow = nullptr;
}

}  // namespace

int AcquireLogText(LogTextHandle *handle) {
    if (shared.holders > 0) {
        ++shared.holders;
        if (handle) *handle = shared.text;
        return int(shared.text->lines.size());
    }
    if (handle) handle->reset();
    auto text = std::make_shared<LogText>();
    LoadFault fault = Load(*text);
    if (fault != LoadFault::kNone) {
        ReportError(kLoadMessages[int(fault)], MB_ICONEXCLAMATION);
        return -1;
    }
    shared.text = std::move(text);
    shared.holders = 1;
    if (handle) *handle = shared.text;
    return int(shared.text->lines.size());
}

int ReleaseLogText(LogTextHandle &handle) {
    handle.reset();
    if (shared.holders <= 0) return 0;
    if (--shared.holders > 0) return 0;
    shared.text.reset();
    return 1;
}

int LogTextHolders() { return shared.holders; }

std::vector<LogRow> LastLogRows() { return lastRows; }

LRESULT LOGWNDPROC(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        return OnCreate(w);
    case WM_SIZE:
        OnSize(w, wParam, lParam);
        return 0;
    case WM_PAINT:
        OnPaint(w);
        return 0;
    case WM_VSCROLL:
        OnVScroll(w, wParam, lParam);
        return 0;
    case WM_HSCROLL:
        OnHScroll(w, wParam, lParam);
        return 0;
    case WM_DESTROY:
        OnDestroy(w);
        return 0;
    }
    return DefWindowProc(w, msg, wParam, lParam);
}

HWND OpenLogViewer(HWND owner) {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = LOGWNDPROC;
    wc.hInstance = AppInstance;
    wc.hIcon = LoadIcon(AppInstance, "icnLogIcon");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kViewerClass;
    RegisterClass(&wc);  // refused from the second opening on: the class is there

    RECT r = SavedWindowPos();
    std::string caption = FormatText("%s - %s", kAppName, LogFileName.c_str());
    HWND w = CreateWindow(kViewerClass, caption.c_str(), kViewerStyle, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, owner, nullptr, AppInstance, nullptr);
    if (!w) return nullptr;
    ShowWindow(w, SavedShowState());
    UpdateWindow(w);
    return w;
}
