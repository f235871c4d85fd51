// Text with tabs: the pieces between tabs drawn one after the other, each
// tab moving on to the next stop.
#include <QFontMetrics>

#include <algorithm>
#include <cstring>
#include <vector>

#include "internal.h"

namespace win16::gdi {
namespace {

// Where a tab at x (relative to the origin) moves on to.
int NextStop(int x, int tabCount, const int *stops, int defaultStep, int blank) {
    // With no stops a tab goes to the next multiple of the default step: with an average width of
    // 7 the step is 56, so x 60 goes to 112, and x 56, already on a stop, also goes to 112.
    if (tabCount <= 0 || !stops) return (x / defaultStep + 1) * defaultStep;
    if (tabCount == 1) {
        // A single stop repeats every stops[0] units; a stop of zero or less falls back to the
        // default step.
        int step = stops[0] > 0 ? stops[0] : defaultStep;
        return (x / step + 1) * step;
    }
    // Several stops are used as listed, the first one beyond x winning; past all of them a tab
    // moves on one blank's width.
    for (int i = 0; i < tabCount; ++i)
        if (stops[i] > x) return stops[i];
    return x + blank;
}

}  // namespace

std::vector<TabPiece> LayOutTabs(const QFontMetrics &fm, int x, LPCSTR text, size_t n, int tabCount,
                                 const int *tabStops, int tabOrigin, int *width) {
    // At least 1, so NextStop never divides by zero.
    int defaultStep = std::max(1, 8 * fm.averageCharWidth());
    int blank = fm.horizontalAdvance(u' ');
    std::vector<TabPiece> pieces;
    int at = x;
    size_t start = 0;
    // Running to i == n closes the piece after the last tab; an empty piece between two tabs adds
    // nothing, but its tab still moves on.
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && text[i] != '\t') continue;
        QString piece = QString::fromLocal8Bit(text + start, qsizetype(i - start));
        if (!piece.isEmpty()) pieces.push_back({at, piece});
        at += fm.horizontalAdvance(piece);
        // Stops count from tabOrigin, not from x.
        if (i < n) at = tabOrigin + NextStop(at - tabOrigin, tabCount, tabStops, defaultStep, blank);
        start = i + 1;
    }
    *width = at - x;
    return pieces;
}

}  // namespace win16::gdi

using namespace win16::gdi;

LONG TabbedTextOut(HDC h, int x, int y, LPCSTR text, int count, int tabCount, const int *tabStops,
                   int tabOrigin) {
    // Printer contexts go first, because ContextOf knows only window contexts.
    if (IsPrinterContext(h)) return PrinterTabbedTextOut(h, x, y, text, count, tabCount, tabStops, tabOrigin);
    DeviceContext *dc = ContextOf(h);
    if (!dc || !text) return 0;
    size_t n = count < 0 ? std::strlen(text) : size_t(count);
    QFont font = ScreenFont();
    QFontMetrics fm(font);
    int height = fm.ascent() + fm.descent();

    // Laid out first, so the background behind the whole line is one cell.
    int width = 0;
    std::vector<TabPiece> pieces = LayOutTabs(fm, x, text, n, tabCount, tabStops, tabOrigin, &width);

    QPainter p;
    // A window without a surface draws nothing and answers 0.
    if (!OpenPainter(*dc, p)) return 0;
    p.setFont(font);
    QRect cell(x, y, std::max(width, 0), height);
    if (width > 0) p.fillRect(cell, Qt::white);
    p.setPen(Qt::black);
    for (const TabPiece &piece : pieces) p.drawText(QPoint(piece.x, y + fm.ascent()), piece.text);
    // Only the cell is noted, so giving the context back shows just this line.
    if (width > 0) Drew(*dc, cell);
    return MAKELONG(WORD(width), WORD(height));
}

DWORD GetTabbedTextExtent(HDC h, LPCSTR text, int count, int tabCount, const int *tabStops) {
    if (IsPrinterContext(h)) return PrinterTabbedTextExtent(h, text, count, tabCount, tabStops);
    DeviceContext *dc = ContextOf(h);
    if (!dc || !text) return 0;
    size_t n = count < 0 ? std::strlen(text) : size_t(count);
    QFontMetrics fm(ScreenFont());
    int width = 0;
    LayOutTabs(fm, 0, text, n, tabCount, tabStops, 0, &width);
    // Clamped so the width fits the low word; the high word is the line height.
    return MAKELONG(WORD(std::clamp(width, 0, 0xFFFF)), WORD(fm.ascent() + fm.descent()));
}
