// Printing the activity log: each file line on a printed line of its own
// (continued on the next ones where it is wider than the page), on a printer
// the user picks or on WIN.INI's default printer, with a small modeless
// dialog that names the file and lets the user stop the job. The calls of
// the newer platform are used where they exist, the escapes otherwise.
#include <cstring>
#include <string_view>

#include "tikora.h"
#include "win16/commdlg.h"
#include "win16/gdi.h"

namespace {

constexpr int kPathControl = 501;     // the cancel dialog's text that shows the log path
constexpr int kMarginLines = 5;       // line heights a page keeps free: two above, three below
constexpr size_t kDocNameBuffer = 256;  // the document name, terminator included
constexpr const char *kPrintError = "Error printing log file.";

// The one job the process runs at a time.
struct JobState {
    bool running = false;         // a job is between its start and its end
    bool cancelled = false;       // the user answered the cancel dialog
    HWND cancelDialog = nullptr;  // the cancel dialog, null when none is up
};
JobState job;

std::string DocumentName() {
    std::string name = FormatText("%s - %s", kAppName, LogFileName.c_str());
    if (name.size() > kDocNameBuffer - 1) name.resize(kDocNameBuffer - 1);
    return name;
}

// Document start with the calls this platform version has; false on failure.
bool StartDocument(HDC dc, FARPROC abortProc, const std::string &docName) {
    if (IsWin31) {
        SetAbortProc(dc, reinterpret_cast<PRINTABORTPROC>(abortProc));
        DOCINFO info{10, docName.c_str(), nullptr};
        return StartDoc(dc, &info) != -1;
    }
    Escape(dc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(abortProc), nullptr);
    return Escape(dc, STARTDOC, int(docName.size()), docName.c_str(), nullptr) >= 0;
}

bool EndThisPage(HDC dc) {
    if (IsWin31) return EndPage(dc) >= 0;
    return Escape(dc, NEWFRAME, 0, nullptr, nullptr) >= 0;
}

void EndDocument(HDC dc) {
    if (IsWin31)
        EndDoc(dc);
    else
        Escape(dc, ENDDOC, 0, nullptr, nullptr);
}

bool Fits(HDC dc, const char *text, size_t n, int width) {
    return int(LOWORD(GetTabbedTextExtent(dc, text, int(n), 0, nullptr))) <= width;
}

// A line of the log as printed lines no wider than the page, so that
// nothing of it is lost at the page's edge: each is broken after the last
// blank that fits, or where the page ends when one word is wider. Always at
// least one printed line, and at least one character on each.
std::vector<std::string> PaperLines(HDC dc, std::string_view line, int width) {
    std::vector<std::string> out;
    size_t start = 0;
    do {
        const char *rest = line.data() + start;
        size_t n = line.size() - start;
        if (!Fits(dc, rest, n, width)) {
            size_t lo = 1, hi = n - 1;  // the longest part that fits, at least one character
            while (lo < hi) {
                size_t mid = (lo + hi + 1) / 2;
                if (Fits(dc, rest, mid, width))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            n = lo;
            size_t blank = std::string_view(rest, n).find_last_of(" \t");
            if (blank != std::string_view::npos && blank > 0) n = blank + 1;
            // Never inside a character of several bytes.
            while (n > 1 && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) --n;
        }
        out.emplace_back(rest, n);
        start += n;
    } while (start < line.size());
    return out;
}

// The pages: lines-per-page printed lines each, the first two line heights
// down; a log line wider than the page goes on over the next printed lines.
// error: the document did not start; answers whether an error stopped them.
bool PrintPages(HDC dc, const LogText &text, int lineHeight, int linesPerPage, bool error) {
    int width = GetDeviceCaps(dc, HORZRES);
    size_t next = 0;                    // the next line of the log
    std::vector<std::string> pieces;    // the printed lines of the current one
    size_t piece = 0;                   // the next of them to print
    auto more = [&] { return piece < pieces.size() || next < text.Count(); };
    while (more() && !job.cancelled && !error) {
        if (IsWin31 && StartPage(dc) == 0) error = true;
        int y = 2 * lineHeight;
        for (int onPage = 0; onPage < linesPerPage && more() && !job.cancelled && !error; ++onPage) {
            if (piece == pieces.size()) {
                pieces = PaperLines(dc, text.Line(next++), width);
                piece = 0;
            }
            const std::string &line = pieces[piece++];
            TabbedTextOut(dc, 0, y, line.c_str(), int(line.size()), 0, nullptr, 0);
            y += lineHeight;
        }
        if (!EndThisPage(dc)) error = true;
    }
    return error;
}

}  // namespace

void PrintLogWithSetup(HWND w) {
    PRINTDLG pd{};
    pd.lStructSize = 52;
    pd.hwndOwner = w;
    pd.hDevMode = nullptr;
    pd.hDevNames = nullptr;
    pd.Flags = PD_RETURNDC | PD_PRINTSETUP;
    if (PrintDlg(&pd)) PrintLog(w, pd.hDC);
}

void PrintLogOnDefaultPrinter(HWND w) {
    char device[kTextBuffer] = {};
    GetProfileString("windows", "device", ",,,", device, sizeof device);
    char *name = std::strtok(device, ",");
    char *driver = std::strtok(nullptr, ", ");
    char *port = std::strtok(nullptr, ", ");
    if (!name || !driver || !port) return;
    PrintLog(w, CreateDC(driver, name, port, nullptr));
}

void PrintLog(HWND owner, HDC dc) {
    // A printer that could not be had: nothing to run the job on.
    if (!dc) {
        ReportError(kPrintError, MB_ICONEXCLAMATION);
        return;
    }
    // The cancel flag and dialog belong to the job already running.
    if (job.running) {
        DeleteDC(dc);
        if (Logging)
            AppendLog(FormatText("Log file `%s' not printed: another print job is running.", ResolveLogPath().c_str()));
        return;
    }
    job.cancelled = false;
    bool error = false;
    LogTextHandle text;
    if (AcquireLogText(&text) < 0) {
        DeleteDC(dc);
        return;
    }
    job.running = true;

    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    int lineHeight = std::max(1, tm.tmHeight + tm.tmExternalLeading);
    // A page too short for the margins still takes one line, so the job ends.
    int linesPerPage = std::max(1, GetDeviceCaps(dc, VERTRES) / lineHeight - kMarginLines);

    EnableWindow(owner, FALSE);
    FARPROC dialogProc = MakeProcInstance(reinterpret_cast<FARPROC>(PRINTDLGPROC), AppInstance);
    job.cancelDialog = CreateDialog(AppInstance, "dlgPrintCancel", owner, reinterpret_cast<DLGPROC>(dialogProc));

    std::string docName = DocumentName();
    FARPROC abortProc = MakeProcInstance(reinterpret_cast<FARPROC>(ABORTPROC), AppInstance);
    if (!StartDocument(dc, abortProc, docName)) error = true;

    error = PrintPages(dc, *text, lineHeight, linesPerPage, error);

    EndDocument(dc);
    DeleteDC(dc);
    if (!job.cancelled) {
        EnableWindow(owner, TRUE);
        if (job.cancelDialog) DestroyWindow(job.cancelDialog);
        job.cancelDialog = nullptr;
    }
    if (error) ReportError(kPrintError, MB_ICONEXCLAMATION);
    FreeProcInstance(dialogProc);
    FreeProcInstance(abortProc);
    ReleaseLogText(text);
    job.running = false;
    // An error has been reported (and logged) above; only a whole job is
    // "printed".
    if (Logging && !error)
        AppendLog(FormatText(job.cancelled ? "Printing of log file `%s' cancelled." : "Log file `%s' printed.",
                             ResolveLogPath().c_str()));
}

BOOL PRINTDLGPROC(HWND dialog, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        SetDlgItemText(dialog, kPathControl, ResolveLogPath().c_str());
        EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_GRAYED);
        return TRUE;
    case WM_COMMAND:
        job.cancelled = true;
        EnableWindow(GetParent(dialog), TRUE);
        DestroyWindow(dialog);
        job.cancelDialog = nullptr;
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL ABORTPROC(HDC, int) {
    MSG msg;
    while (!job.cancelled && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The program's end belongs to the main loop: handed back, and
            // the rest of the job is printed without serving the queue.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (job.cancelDialog && IsDialogMessage(job.cancelDialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return TRUE;
}
