// Printer contexts: a PDF file or a system (CUPS) printer behind the classic
// document calls (StartDoc, StartPage, EndPage, EndDoc, the old escapes)
// and the abort procedure that keeps the program answering while a
// document is drawn.
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "internal.h"
#include "win16/testing.h"

namespace win16::gdi {
namespace {

// Fixed so that the same text paginates the same way on every machine: at
// screen resolutions rounding changes how many lines a page holds.
constexpr int kPrinterDpi = 300;
constexpr double kMarginInches = 0.5;
constexpr int kDefaultFontPoints = 10;

// Where a document stands.
enum class DocState { kNone, kOpen, kAborted };

// One printer context.
struct Printer {
    std::unique_ptr<QPrinter> printer;  // the device
    std::unique_ptr<QPainter> painter;  // active while a document is open
    bool toPdf = false;                 // output is a PDF file (the port)
    std::string outputFile;             // the PDF written (the port, or StartDoc's output)
    QFont font;                         // the font every line is printed in
    PRINTABORTPROC abort = nullptr;         // asked between lines and at page ends
    DocState state = DocState::kNone;   // the document's state
    bool pageOpen = false;              // a page was started or drawn on and not yet ended
    int pagesEnded = 0;                 // pages ended in this document
    int linesOnPage = 0;                // lines drawn on the open page
    bool inAbortProc = false;           // the abort procedure is running (it must not nest)
};

std::map<Printer *, std::unique_ptr<Printer>> printers;  // live printer contexts
int nextJob = 1;                                         // StartDoc's job numbers
std::function<void(HDC, int, int)> lineHook;             // tests: after each line

Printer *PrinterOf(HDC h) {
    auto it = printers.find(reinterpret_cast<Printer *>(h));
    return it == printers.end() ? nullptr : it->second.get();
}

bool Blank(LPCSTR s) { return !s || !*s; }

// A page a new document or page may draw on: the page after the last one
// ended when there was one (drawing after NEWFRAME starts the next page).
bool EnsurePage(Printer &p) {
    if (p.state != DocState::kOpen) return false;
    if (p.pageOpen) return true;
    if (p.pagesEnded > 0 && !p.printer->newPage()) return false;
    p.pageOpen = true;
    p.linesOnPage = 0;
    return true;
}

void Abort(Printer &p) {
    if (p.state != DocState::kOpen) return;
    p.printer->abort();
    if (p.painter->isActive()) p.painter->end();
    p.state = DocState::kAborted;
    p.pageOpen = false;
    // A PDF that was abandoned is no document: nothing is left of it.
    if (p.toPdf && !p.outputFile.empty()) std::remove(p.outputFile.c_str());
}

// Lets the program run between two pieces of drawing; FALSE stops the job.
void AskAbortProc(Printer &p, HDC h) {
    if (!p.abort || p.inAbortProc || p.state != DocState::kOpen) return;
    p.inAbortProc = true;
    BOOL goOn = p.abort(h, 0);
    p.inAbortProc = false;
    if (!goOn && PrinterOf(h) == &p) Abort(p);
}

std::unique_ptr<QPrinter> MakeDevice(LPCSTR device, LPCSTR driver, LPCSTR port, bool *toPdf) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    *toPdf = QString::fromLocal8Bit(driver).trimmed().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
    if (*toPdf) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromLocal8Bit(port));
    } else {
        QString name = QString::fromLocal8Bit(device);
        if (!QPrinterInfo::availablePrinterNames().contains(name)) {
            std::fprintf(stderr, "CreateDC: no printer \"%s\" is known to the system\n", device);
            return nullptr;
        }
        printer->setOutputFormat(QPrinter::NativeFormat);
        printer->setPrinterName(name);
    }
    printer->setResolution(kPrinterDpi);
    printer->setFullPage(false);
    QPageLayout layout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                       QMarginsF(kMarginInches, kMarginInches, kMarginInches, kMarginInches), QPageLayout::Inch);
    printer->setPageLayout(layout);
    return printer;
}

QRect PaintRect(const Printer &p) { return p.printer->pageLayout().paintRectPixels(kPrinterDpi); }

QFontMetrics MetricsOf(const Printer &p) { return QFontMetrics(p.font, p.printer.get()); }

}  // namespace

bool IsPrinterContext(HDC dc) { return PrinterOf(dc) != nullptr; }

BOOL PrinterTextMetrics(HDC h, TEXTMETRIC *tm) {
    Printer *p = PrinterOf(h);
    if (!p || !tm) return FALSE;
    QFontMetrics fm = MetricsOf(*p);
    QFontInfo info(p->font);
    *tm = TEXTMETRIC{};
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    int em = qRound(p->font.pointSizeF() * kPrinterDpi / 72.0);
    tm->tmInternalLeading = std::max(0, tm->tmHeight - em);
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = std::max(fm.maxWidth(), tm->tmAveCharWidth);
    tm->tmWeight = info.weight();
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmPitchAndFamily = FF_MODERN;  // fixed pitch: the flag stays clear
    tm->tmCharSet = ANSI_CHARSET;
    tm->tmDigitizedAspectX = kPrinterDpi;
    tm->tmDigitizedAspectY = kPrinterDpi;
    return TRUE;
}

LONG PrinterTabbedTextOut(HDC h, int x, int y, LPCSTR text, int count, int tabCount, const int *tabStops,
                          int tabOrigin) {
    Printer *p = PrinterOf(h);
    if (!p || !text || !EnsurePage(*p)) return 0;
    size_t n = count < 0 ? std::strlen(text) : size_t(count);
    QFontMetrics fm = MetricsOf(*p);
    int width = 0;
    std::vector<TabPiece> pieces = LayOutTabs(fm, x, text, n, tabCount, tabStops, tabOrigin, &width);
    p->painter->setFont(p->font);
    p->painter->setPen(Qt::black);
    for (const TabPiece &piece : pieces) p->painter->drawText(QPoint(piece.x, y + fm.ascent()), piece.text);
    int line = ++p->linesOnPage;
    if (lineHook) lineHook(h, p->pagesEnded + 1, line);
    if (PrinterOf(h) == p) AskAbortProc(*p, h);
    return MAKELONG(WORD(std::max(width, 0)), WORD(fm.ascent() + fm.descent()));
}

DWORD PrinterTabbedTextExtent(HDC h, LPCSTR text, int count, int tabCount, const int *tabStops) {
    Printer *p = PrinterOf(h);
    if (!p || !text) return 0;
    size_t n = count < 0 ? std::strlen(text) : size_t(count);
    QFontMetrics fm = MetricsOf(*p);
    int width = 0;
    LayOutTabs(fm, 0, text, n, tabCount, tabStops, 0, &width);
    return MAKELONG(WORD(std::clamp(width, 0, 0xFFFF)), WORD(fm.ascent() + fm.descent()));
}

}  // namespace win16::gdi

using namespace win16::gdi;

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const void *) {
    if (Blank(driver) || Blank(device) || Blank(port)) {
        std::fprintf(stderr, "CreateDC: a driver, a device and a port are needed\n");
        return nullptr;
    }
    if (!QGuiApplication::instance()) return nullptr;
    auto p = std::make_unique<Printer>();
    p->printer = MakeDevice(device, driver, port, &p->toPdf);
    if (!p->printer) return nullptr;
    if (p->toPdf) p->outputFile = port;
    p->painter = std::make_unique<QPainter>();
    p->font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    p->font.setPointSize(kDefaultFontPoints);
    p->font.setStyleHint(QFont::Monospace);
    Printer *raw = p.get();
    printers.emplace(raw, std::move(p));
    return reinterpret_cast<HDC>(raw);
}

BOOL DeleteDC(HDC h) {
    Printer *p = PrinterOf(h);
    if (!p) return FALSE;
    if (p->state == DocState::kOpen) EndDoc(h);
    printers.erase(p);
    return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
    Printer *p = PrinterOf(h);
    if (!p) return 0;
    QRect area = PaintRect(*p);
    switch (index) {
    case HORZRES: return area.width();
    case VERTRES: return area.height();
    case LOGPIXELSX:
    case LOGPIXELSY: return kPrinterDpi;
    default: return 0;
    }
}

int SetAbortProc(HDC h, PRINTABORTPROC proc) {
    Printer *p = PrinterOf(h);
    if (!p) return SP_ERROR;
    p->abort = proc;
    return 1;
}

int StartDoc(HDC h, const DOCINFO *info) {
    Printer *p = PrinterOf(h);
    if (!p || p->state == DocState::kOpen) return SP_ERROR;
    if (info && info->lpszDocName) p->printer->setDocName(QString::fromLocal8Bit(info->lpszDocName));
    if (info && !Blank(info->lpszOutput)) {
        p->printer->setOutputFormat(QPrinter::PdfFormat);
        p->printer->setOutputFileName(QString::fromLocal8Bit(info->lpszOutput));
        p->toPdf = true;
        p->outputFile = info->lpszOutput;
    }
    if (!p->painter->begin(p->printer.get())) return SP_ERROR;
    p->state = DocState::kOpen;
    p->pageOpen = false;
    p->pagesEnded = 0;
    p->linesOnPage = 0;
    return nextJob++;
}

int StartPage(HDC h) {
    Printer *p = PrinterOf(h);
    if (!p || p->pageOpen) return p && p->state == DocState::kOpen ? 1 : 0;
    return EnsurePage(*p) ? 1 : 0;
}

int EndPage(HDC h) {
    Printer *p = PrinterOf(h);
    // A page ended without anything on it is still a page.
    if (!p || !EnsurePage(*p)) return SP_ERROR;
    p->pageOpen = false;
    ++p->pagesEnded;
    AskAbortProc(*p, h);
    return PrinterOf(h) == p && p->state == DocState::kOpen ? 1 : SP_ERROR;
}

int EndDoc(HDC h) {
    Printer *p = PrinterOf(h);
    if (!p || p->state != DocState::kOpen) return SP_ERROR;
    bool done = p->painter->end();
    p->state = DocState::kNone;
    p->pageOpen = false;
    return done ? 1 : SP_ERROR;
}

int Escape(HDC h, int escape, int count, LPCSTR input, void *) {
    if (!PrinterOf(h)) return 0;
    switch (escape) {
    case NEWFRAME:
        return EndPage(h);
    case SETABORTPROC:
        return SetAbortProc(h, reinterpret_cast<PRINTABORTPROC>(const_cast<char *>(input)));
    case STARTDOC: {
        // The name is count bytes long, not necessarily ended by a zero.
        std::string name = input && count > 0 ? std::string(input, strnlen(input, size_t(count))) : "";
        DOCINFO info{int(sizeof(DOCINFO)), name.c_str(), nullptr};
        return StartDoc(h, &info);
    }
    case ENDDOC:
        return EndDoc(h);
    default:
        return 0;
    }
}

namespace win16::test {
void SetPrinterLineHook(std::function<void(HDC, int, int)> hook) { lineHook = std::move(hook); }
}  // namespace win16::test
