// The log viewer: the whole activity log, one file line per row, in a
// resizable, scrollable window that jumps to the end whenever an entry is
// appended. Also LogText, the one in-memory copy of the log's lines that the
// viewer and a print job share.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tikora.h"
#include "win16/gdi.h"

namespace {

constexpr const char *kViewerClass = "FooBar";
constexpr DWORD kViewerStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                               WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VSCROLL | WS_HSCROLL;
constexpr const char *kDefaultWindowPos = "10,10,610,210";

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
    int documentWidth = 0;   // the widest row: its character cells, or as drawn when wider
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

// Character cells of a row: UTF-8 continuation bytes take none, a tab
// moves on to the next multiple of eight.
size_t CellsOf(const char *p, size_t n) {
    size_t cells = 0;
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        if (c == '\t') cells = (cells / 8 + 1) * 8;
        else if ((c & 0xC0) != 0x80) ++cells;
    }
    return cells;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t Find(const char *data, char c, size_t from, size_t to) {
    const void *hit = from < to ? std::memchr(data + from, c, to - from) : nullptr;
    return hit ? size_t(static_cast<const char *>(hit) - data) : to;
}

// Reads into buffer until count bytes are there or the file ends; -1 on error.
ssize_t ReadAt(int fd, char *buffer, size_t count, off_t at) {
    size_t got = 0;
    while (got < count) {
        ssize_t n = pread(fd, buffer + got, count - got, at + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return ssize_t(got);
}

// Memory for the text straight from the system: large pages where it gives
// them (a fresh page costs a fault each, and a million-line log has many),
// and growing it moves no bytes. Null when there is none.
char *MapMemory(size_t bytes) {
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    madvise(p, bytes, MADV_HUGEPAGE);
    return static_cast<char *>(p);
}

char *GrowMemory(char *p, size_t bytes, size_t more) {
    void *q = mremap(p, bytes, more, MREMAP_MAYMOVE);
    if (q == MAP_FAILED) return nullptr;
    madvise(q, more, MADV_HUGEPAGE);
    return static_cast<char *>(q);
}

constexpr size_t kReadChunk = size_t(1) << 20;  // read and indexed while still in the cache
constexpr size_t kSameTail = 4096;              // bytes compared to know a grown file is the same

}  // namespace

LogText::~LogText() {
    if (data_) munmap(data_, capacity_);
}

size_t LogText::Start(size_t row) const {
    size_t high = wraps_.empty() ? 0 : size_t(std::upper_bound(wraps_.begin(), wraps_.end(), row) - wraps_.begin());
    return starts_[row] + (high << 32);
}

std::string_view LogText::Line(size_t row) const {
    size_t start = Start(row), end = Start(row + 1);
    // A row that ends its line ends where the next line starts: after LF,
    // or CR LF.
    if (end > start && data_[end - 1] == '\n') {
        --end;
        if (end > start && data_[end - 1] == '\r') --end;
    }
    return {data_ + start, end - start};
}

void LogText::PushStart(size_t at) {
    while ((at >> 32) > wraps_.size()) wraps_.push_back(starts_.size());
    starts_.push_back(uint32_t(at));
}

void LogText::AddRow(size_t start, size_t end, bool tabs) {
    PushStart(start);
    // Only a row longer than the widest so far, or one with tabs, can be wider.
    if (end - start > columns_ || tabs) {
        size_t cells = CellsOf(data_ + start, end - start);
        if (cells > columns_ || Count() == 0) {
            columns_ = cells;
            widest_ = starts_.size() - 1;
        }
    }
}

void LogText::AddLine(size_t start, size_t end, bool tabs) {
    do {
        size_t stop = end;
        if (end - start > kLogTextPiece) {
            // A piece ends before a character it would cut in two (UTF-8
            // takes at most four bytes); bytes that are no UTF-8 are cut anywhere.
            stop = start + kLogTextPiece;
            size_t cut = stop;
            while (cut > start && cut + 3 > stop && IsContinuation(data_[cut])) --cut;
            if (cut > start && !IsContinuation(data_[cut])) stop = cut;
        }
        AddRow(start, stop, tabs);
        start = stop;
    } while (start < end);
}

void LogText::IndexLines(size_t from, size_t to) {
    size_t tab = Find(data_, '\t', open_, to);
    for (size_t nl = Find(data_, '\n', from, to); nl < to; nl = Find(data_, '\n', nl + 1, to)) {
        size_t end = nl;
        if (end > open_ && data_[end - 1] == '\r') --end;
        if (tab < open_) tab = Find(data_, '\t', open_, to);
        AddLine(open_, end, tab < end);
        open_ = nl + 1;
    }
}

void LogText::Finish() {
    lastLine_ = starts_.size();
    AddLine(open_, size_, Find(data_, '\t', open_, size_) < size_);
    PushStart(size_);  // where the last row ends
}

bool LogText::Load(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0;
    if (ok && S_ISDIR(st.st_mode)) {
        ok = false;
        errno = EISDIR;
    }
    size_t want = ok ? size_t(st.st_size) : 0;
    if (ok && !(data_ = MapMemory(std::max<size_t>(want, 1)))) {
        ok = false;
        errno = ENOMEM;
    }
    if (data_) capacity_ = std::max<size_t>(want, 1);
    while (ok && size_ < want) {
        ssize_t n = ReadAt(fd, data_ + size_, std::min(kReadChunk, want - size_), off_t(size_));
        if (n < 0) ok = false;
        if (n <= 0) break;  // shorter than it was: what was there is the log
        size_t from = size_;
        size_ += size_t(n);
        IndexLines(from, size_);
        // The first piece tells about how many rows the rest holds.
        if (from == 0 && size_ < want) starts_.reserve(starts_.size() * (want / size_ + 1) + 16);
    }
    int err = errno;
    close(fd);
    if (!ok) {
        errno = err;
        return false;
    }
    Finish();
    path_ = path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

bool LogText::Extend(const std::string &path) {
    if (path != path_) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    bool same = fstat(fd, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_ && size_t(st.st_size) >= size_;
    // The end of what is held must still be there: a file deleted and
    // written anew can come back under the same number.
    if (same) {
        size_t n = std::min(size_, kSameTail);
        char tail[kSameTail];
        same = ReadAt(fd, tail, n, off_t(size_ - n)) == ssize_t(n) && std::memcmp(tail, data_ + size_ - n, n) == 0;
    }
    size_t want = same ? size_t(st.st_size) : 0;
    char *grown = same && want > capacity_ ? GrowMemory(data_, capacity_, want) : data_;
    if (!same || !grown) {
        close(fd);
        return false;
    }
    data_ = grown;
    capacity_ = std::max(capacity_, want);
    size_t old = size_;
    while (size_ < want) {
        ssize_t n = ReadAt(fd, data_ + size_, want - size_, off_t(size_));
        if (n <= 0) break;
        size_ += size_t(n);
    }
    close(fd);
    if (size_ == old) return true;
    // The last line may go on in what was added: it is indexed again.
    open_ = lastLine_ < Count() ? Start(lastLine_) : old;
    starts_.resize(lastLine_);
    while (!wraps_.empty() && wraps_.back() >= lastLine_) wraps_.pop_back();
    IndexLines(old, size_);
    Finish();
    return true;
}

namespace {

// Reads the log into a new copy; what went wrong when it could not.
LoadFault Load(std::shared_ptr<LogText> &out) {
    try {
        auto text = std::make_shared<LogText>();
        if (!text->Load(ResolveLogPath())) return errno == ENOMEM ? LoadFault::kMemory : LoadFault::kOpen;
        out = std::move(text);
        return LoadFault::kNone;
    } catch (const std::bad_alloc &) {
        return LoadFault::kMemory;
    }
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

// The horizontal range from the client width and the document's: as if
// every line were 100 average characters wide, or as wide as the widest row
// where that is wider, so its end can always be scrolled into view.
void SetHorzRange(HWND w, int clientWidth) {
    int documentWidth = std::max(viewer.documentWidth, 100 * viewer.charWidth);
    viewer.horzMax = std::max(0, (documentWidth - clientWidth) / viewer.charWidth + 2);
    viewer.horzPos = std::min(viewer.horzPos, viewer.horzMax);
    SetHorzBar(w);
}

// How wide the row with the most characters is drawn.
int DocumentWidth(HWND w) {
    if (!viewer.text || viewer.text->Count() == 0) return 0;
    std::string_view row = viewer.text->Line(viewer.text->WidestRow());
    HDC dc = GetDC(w);
    int width = LOWORD(GetTabbedTextExtent(dc, row.data(), int(row.size()), 0, nullptr));
    ReleaseDC(w, dc);
    return width;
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
    viewer.documentWidth = DocumentWidth(w);

    RECT client{};
    GetClientRect(w, &client);
    // The layer reports a size only when it changes, not when first shown.
    viewer.clientWidth = client.right;
    viewer.clientHeight = client.bottom;
    viewer.vertPos = 0;
    viewer.vertMax = VertMaxFor(client.bottom);
    SetVertBar(w);
    viewer.horzPos = 0;
    SetHorzRange(w, client.right);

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
    SetHorzRange(w, viewer.clientWidth);
}

// After an append, bring the text up to date and show its end, unless a
// print job still holds the copy: then the next paint tries again.
void Reload(HWND w) {
    int others = LogTextHolders() - (viewer.text ? 1 : 0);
    if (!LogChanged || others > 0) return;
    if (viewer.text && shared.text->Extend(ResolveLogPath())) {
        viewer.lines = int(viewer.text->Count());
        viewer.documentWidth = std::max(viewer.documentWidth, DocumentWidth(w));
    } else {
        // Let go first: the old copy and the new are never held together.
        if (viewer.text) ReleaseLogText(viewer.text);
        viewer.lines = AcquireLogText(&viewer.text);
        viewer.documentWidth = DocumentWidth(w);
    }
    RECT client{};
    GetClientRect(w, &client);
    viewer.vertMax = VertMaxFor(client.bottom);
    viewer.vertPos = viewer.vertMax;
    SetVertBar(w);
    SetHorzRange(w, client.right);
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
    int widest = 0;
    if (viewer.text) {
        int x = (1 - viewer.horzPos) * viewer.charWidth;
        for (int i = first; i < last && i < int(viewer.text->Count()); ++i) {
            int y = (i - viewer.vertPos + 1) * viewer.lineHeight;
            std::string_view line = viewer.text->Line(size_t(i));
            // Tabs count from the line's start, so a line looks the same
            // however far it is scrolled, and a strip scrolled into view
            // matches the rest of it.
            int width = LOWORD(TabbedTextOut(dc, x, y, line.data(), int(line.size()), 0, nullptr, x));
            widest = std::max(widest, width);
            lastRows.push_back({x, y, std::string(line), width});
        }
    }
    EndPaint(w, &ps);
    // A row with fewer characters can still be drawn wider (wide letters):
    // the range grows to what was drawn, so the end of every row shown can
    // be scrolled into view.
    if (widest > viewer.documentWidth) {
        viewer.documentWidth = widest;
        SetHorzRange(w, viewer.clientWidth);
    }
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
    // The place is the frame's top-left, the size the client area's: that is
    // what CreateWindow takes back, so the window reopens where and as large
    // as it was, whatever frame the window manager draws around it.
    RECT r{}, client{};
    GetWindowRect(w, &r);
    GetClientRect(w, &client);
    r.right = r.left + client.right;
    r.bottom = r.top + client.bottom;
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
        return int(shared.text->Count());
    }
    if (handle) handle->reset();
    std::shared_ptr<LogText> text;
    LoadFault fault = Load(text);
    if (fault != LoadFault::kNone) {
        ReportError(kLoadMessages[int(fault)], MB_ICONEXCLAMATION);
        return -1;
    }
    shared.text = std::move(text);
    shared.holders = 1;
    if (handle) *handle = shared.text;
    return int(shared.text->Count());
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
