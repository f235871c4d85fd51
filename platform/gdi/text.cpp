// Text: what the screen font measures, and text drawn into a window's
// client area.
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <cstring>
#include <vector>

#include "internal.h"

namespace win16::gdi {
namespace {

// A negative count means the text runs up to its terminating NUL, as the Windows call allows;
// otherwise exactly count bytes are taken, NULs included, and converted from the local 8-bit
// encoding.
QString TextOf(LPCSTR text, int count) {
    size_t n = count < 0 ? std::strlen(text) : size_t(count);
    return QString::fromLocal8Bit(text, qsizetype(n));
}

// One line as drawn: the text without its prefix marks, and which of its
// characters is underlined (-1: none).
struct Line {
    QString text;        // what is shown
    qsizetype mnemonic;  // index of the underlined character, or -1
};

// "&x" underlines x, "&&" shows one "&".
Line StripPrefix(const QString &raw) {
    Line line{QString(), -1};
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A trailing lone "&" fails the bounds test and is kept as text. Only the first marked
        // character gets the underline: "&File &Edit" gives "File Edit" with mnemonic 0, and
        // "A&&B" gives "A&B" with mnemonic -1.
        if (raw[i] == u'&' && i + 1 < raw.size()) {
            ++i;
            if (raw[i] != u'&' && line.mnemonic < 0) line.mnemonic = line.text.size();
        }
        line.text += raw[i];
    }
    return line;
}

std::vector<Line> SplitLines(const QString &text, UINT format) {
    std::vector<Line> lines;
    QStringList parts;
    if (format & DT_SINGLELINE) {
        // Line ends do not break a single line; they take no room either.
        QString joined = text;
        joined.remove(u'\r');
        joined.remove(u'\n');
        parts << joined;
    } else {
        // Each "\n" starts a line, and a "\r" just before it is dropped, so "a\r\nb" and "a\nb"
        // both give two lines.
        parts = text.split(u'\n');
        for (QString &p : parts)
            if (p.endsWith(u'\r')) p.chop(1);
    }
    for (const QString &p : parts)
        lines.push_back((format & DT_NOPREFIX) ? Line{p, -1} : StripPrefix(p));
    return lines;
}

int Dpi() {
    QScreen *s = QGuiApplication::primaryScreen();
    // Falls back to 96 when no primary screen exists.
    return s ? qRound(s->logicalDotsPerInch()) : 96;
}

// One line's cell: filled white, then the text on it in black, the
// mnemonic underlined.
void DrawLine(QPainter &p, const QFontMetrics &fm, const Line &line, const QPoint &topLeft) {
    int width = fm.horizontalAdvance(line.text);
    // The cell is painted white before the text, so it hides whatever lay under it; its height is
    // ascent plus descent, without leading.
    p.fillRect(QRect(topLeft, QSize(width, fm.ascent() + fm.descent())), Qt::white);
    p.setPen(Qt::black);
    QPoint base(topLeft.x(), topLeft.y() + fm.ascent());
    p.drawText(base, line.text);
    if (line.mnemonic >= 0 && line.mnemonic < line.text.size()) {
        int x0 = topLeft.x() + fm.horizontalAdvance(line.text.left(line.mnemonic));
        int w = fm.horizontalAdvance(line.text.mid(line.mnemonic, 1));
        // The underline sits at least one pixel below the baseline, even when the font reports an
        // underline position of zero or less.
        int y = base.y() + std::max(1, fm.underlinePos());
        p.drawLine(x0, y, x0 + w - 1, y);
    }
}

}  // namespace

}  // namespace win16::gdi

using namespace win16::gdi;

BOOL GetTextMetrics(HDC h, TEXTMETRIC *tm) {
    // Printer contexts are answered before the screen context lookup, so a printer handle never
    // reaches ContextOf.
    if (IsPrinterContext(h)) return PrinterTextMetrics(h, tm);
    DeviceContext *dc = ContextOf(h);
    if (!dc || !tm) return FALSE;
    QFont font = ScreenFont();
    QFontMetrics fm(font);
    QFontInfo info(font);
    *tm = TEXTMETRIC{};
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    // Internal leading is the part of the cell above the font's pixel size: ascent 13, descent 3
    // and pixel size 13 give height 16 and leading 3.
    tm->tmInternalLeading = std::max(0, tm->tmHeight - info.pixelSize());
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    // Keeps the maximum width from ever being reported below the average width.
    tm->tmMaxCharWidth = std::max(fm.maxWidth(), tm->tmAveCharWidth);
    tm->tmWeight = info.weight();
    tm->tmItalic = info.italic() ? 1 : 0;
    tm->tmUnderlined = font.underline() ? 1 : 0;
    tm->tmStruckOut = font.strikeOut() ? 1 : 0;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    // Measured: the font database does not always know a monospaced font as one.
    bool fixed = fm.horizontalAdvance(u'i') == fm.horizontalAdvance(u'M') &&
                 fm.horizontalAdvance(u'.') == fm.horizontalAdvance(u'W');
    // The TMPF_FIXED_PITCH bit is set for a proportional font and cleared for a fixed one, which
    // is the reverse of what its name suggests.
    tm->tmPitchAndFamily = BYTE((fixed ? 0 : TMPF_FIXED_PITCH) | (fixed ? FF_MODERN : FF_SWISS));
    tm->tmCharSet = ANSI_CHARSET;
    tm->tmOverhang = 0;
    tm->tmDigitizedAspectX = Dpi();
    tm->tmDigitizedAspectY = Dpi();
    return TRUE;
}

int DrawText(HDC h, LPCSTR text, int count, RECT *rect, UINT format) {
    DeviceContext *dc = ContextOf(h);
    if (!dc || !text || !rect) return 0;
    QFontMetrics fm(ScreenFont());
    std::vector<Line> lines = SplitLines(TextOf(text, count), format);
    int lineHeight = fm.ascent() + fm.descent();
    // Leading is added between lines only when the caller asks for DT_EXTERNALLEADING.
    if (format & DT_EXTERNALLEADING) lineHeight += std::max(0, fm.leading());
    int widest = 0;
    for (const Line &l : lines) widest = std::max(widest, fm.horizontalAdvance(l.text));
    int height = lineHeight * int(lines.size());

    if (format & DT_CALCRECT) {
        // Only measures: the rectangle grows or shrinks to the text.
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        // With DT_CALCRECT, only right and bottom change and nothing is drawn. The height returned
        // is the line height times the line count: three lines of 16 give 48.
        return height;
    }

    // RECT excludes its right and bottom edges, while QRect includes them. Left 0 and right 100
    // therefore give a box 100 wide.
    QRect box(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    int top = box.top();
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) top = box.top() + (box.height() - lineHeight) / 2;
        else if (format & DT_BOTTOM) top = box.top() + box.height() - lineHeight;
    }
    QPainter p;
    // If no painter can be opened, nothing is drawn and 0 is returned.
    if (!OpenPainter(*dc, p)) return 0;
    p.setFont(ScreenFont());
    if (!(format & DT_NOCLIP)) p.setClipRect(box, Qt::IntersectClip);
    QRect touched;
    for (size_t i = 0; i < lines.size(); ++i) {
        int width = fm.horizontalAdvance(lines[i].text);
        int left = box.left();
        // Centring a 60-pixel line in a 100-pixel box starts it 20 pixels in. A line wider than
        // the box starts left of it.
        if (format & DT_CENTER) left = box.left() + (box.width() - width) / 2;
        else if (format & DT_RIGHT) left = box.left() + box.width() - width;
        QPoint at(left, top + int(i) * lineHeight);
        DrawLine(p, fm, lines[i], at);
        // An empty line still counts as one pixel wide, so it adds its row to the touched area
        // instead of being dropped as an empty rectangle.
        touched |= QRect(at, QSize(std::max(width, 1), lineHeight));
    }
    // When clipping was on, the area passed to Drew is cut to the box.
    Drew(*dc, (format & DT_NOCLIP) ? touched : touched.intersected(box));
    return height;
}
