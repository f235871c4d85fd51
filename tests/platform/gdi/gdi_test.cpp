// Display contexts: metrics of the screen font, text placed by DrawText's
// flags and its colours, paint areas, and the window rectangle for a wanted
// client area.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "tempdir.h"
#include "win16/gdi.h"
#include "win16/testing.h"
#include "user/qt.h"
#include "win16/windows.h"

namespace {

// What the test window does on WM_PAINT (between BeginPaint and EndPaint).
std::function<void(HDC, const PAINTSTRUCT &)> onPaint;
// Set by PainterProc on every WM_PAINT and cleared in SetUp, so a test can check what BeginPaint
// reported for the latest paint even when onPaint is unset.
std::optional<PAINTSTRUCT> lastPaint;  // the latest BeginPaint's answer

// Window procedure of the "GdiPainter" class: drawing happens only between BeginPaint and
// EndPaint, so each test chooses what is drawn by setting onPaint before asking for a repaint;
// other messages go to the default procedure.
LRESULT PainterProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        lastPaint = ps;
        // The hook runs only when BeginPaint gave a context; EndPaint is called in either case to
        // close the paint.
        if (onPaint && dc) onPaint(dc, ps);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProc(w, msg, wParam, lParam);
}

// An argv-style array for InitApplication, ending in a null pointer as main's argv does, at
// namespace scope so it outlives the call.
char programName[] = "gdi_test";
char *programArgv[] = {programName, nullptr};

// A line's ink: the columns and rows holding non-white pixels.
struct Ink {
    // These starting values mean no ink: right stays -1 until a pixel is found, and the first
    // pixel then replaces all four bounds through min and max.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    bool any() const { return right >= 0; }
    // Middle of the inked columns; for ink from column 10 to 19 it is 14.5.
    double centreX() const { return (left + right) / 2.0; }
};

// Scans the band clipped to the image, so a band reaching past an edge is allowed; alpha is masked
// off, and any pixel whose RGB is not exactly white counts as ink, grey anti-aliased edges
// included.
Ink InkIn(const QImage &image, const QRect &band) {
    Ink ink;
    QRect area = band.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

class GdiTest : public ::testing::Test {
protected:
    // Each test gets its own temporary Windows directory and a fresh application start; onPaint is
    // cleared so a new window's first paint draws nothing and no lambda from an earlier test,
    // whose captures are gone, is called.
    void SetUp() override {
        windir_.emplace("gdi-test");
        win16::InitApplication(1, programArgv);
        WNDCLASS wc{};
        wc.lpfnWndProc = PainterProc;
        wc.lpszClassName = "GdiPainter";
        RegisterClass(&wc);  // the first test registers it; later calls fail harmlessly
        onPaint = nullptr;
        lastPaint.reset();
    }
    // onPaint is cleared before the queue is drained so a pending WM_PAINT cannot call a lambda
    // referring to the finished test's locals; draining leaves no messages for the next test.
    void TearDown() override {
        if (w && IsWindow(w)) DestroyWindow(w);
        onPaint = nullptr;
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        windir_.reset();
    }

    // A shown popup window whose client area is width x height.
    HWND Open(int width, int height) {
        w = CreateWindow("GdiPainter", "gdi", WS_POPUP, 10, 10, width, height, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(w, SW_SHOWNORMAL);
        // UpdateWindow paints at once; with onPaint still unset this paint only erases the
        // surface.
        UpdateWindow(w);
        return w;
    }
    const QImage &Surface() { return *win16::qt::SurfaceOf(w); }
    TEXTMETRIC Metrics() {
        HDC dc = GetDC(w);
        TEXTMETRIC tm{};
        EXPECT_TRUE(GetTextMetrics(dc, &tm));
        ReleaseDC(w, dc);
        return tm;
    }
    // Paints the whole surface one colour, bypassing the contexts: what was
    // there before some drawing.
    void Fill(QRgb color) { win16::qt::SurfaceOf(w)->fill(QColor::fromRgb(color)); }
    // Paints the whole client area again with what onPaint draws.
    void Repaint() {
        InvalidateRect(w, nullptr, TRUE);
        UpdateWindow(w);
    }

    HWND w = nullptr;
    std::optional<testsupport::TempWindowsDir> windir_;
};

TEST_F(GdiTest, SystemFontMetricsAreTheDesktopSansSerif) {
    Open(200, 100);
    TEXTMETRIC tm = Metrics();
    QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    EXPECT_EQ(tm.tmAscent, fm.ascent());
    EXPECT_EQ(tm.tmDescent, fm.descent());
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmHeight, 6);
    EXPECT_EQ(tm.tmAveCharWidth, fm.averageCharWidth());
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    EXPECT_GT(tm.tmAveCharWidth, 2);
    EXPECT_GE(tm.tmExternalLeading, 0);
    // As in Windows, this bit set marks a font that is not fixed pitch.
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH) << "the system font is proportional";
}

TEST_F(GdiTest, CentredLinesAreStackedFromTheTopEachCentred) {
    Open(400, 150);
    TEXTMETRIC tm = Metrics();
    const char *lines[] = {"Short", "A considerably longer line of text", "Mid length"};
    onPaint = [&](HDC dc, const PAINTSTRUCT &) {
        RECT r{};
        GetClientRect(w, &r);
        // A bare "\n" and "\r\n" both end a line, so three lines stack to three cell heights,
        // which is what DrawText answers.
        EXPECT_EQ(DrawText(dc, "Short\nA considerably longer line of text\r\nMid length", -1, &r, DT_CENTER),
                  3 * tm.tmHeight);
    };
    Repaint();
    const QImage &image = Surface();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i]);
        // Line i's cell covers rows i*tmHeight up to the next cell; its ink must be centred on
        // column 200, half the 400-wide client area, and as wide as Qt measures that line, within
        // 3 pixels.
        Ink ink = InkIn(image, QRect(0, i * tm.tmHeight, 400, tm.tmHeight));
        ASSERT_TRUE(ink.any());
        EXPECT_NEAR(ink.centreX(), 200.0, 2.0);
        EXPECT_NEAR(ink.right - ink.left + 1, QFontMetrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont))
                                                  .boundingRect(lines[i]).width(), 3.0);
    }
    // The band asks for 150 rows from the fourth cell down; InkIn clips it to the image's bottom.
    EXPECT_FALSE(InkIn(image, QRect(0, 3 * tm.tmHeight, 400, 150)).any()) << "nothing below the third line";
}

TEST_F(GdiTest, SingleLineFlagsPlaceTheLine) {
    Open(300, 90);
    TEXTMETRIC tm = Metrics();
    // Each row pairs format flags with where the line's cell must land in the 300 by 90 rectangle;
    // with a 16-pixel cell, vertical centring gives (90 - 16) / 2 = 37 and bottom alignment 90 -
    // 16 = 74.
    struct Row {
        const char *name;
        UINT format;
        int wantTop;   // top of the line's cell
        int wantLeft;  // -1: right-aligned, -2: centred
    } rows[] = {
        {"top left", DT_SINGLELINE | DT_LEFT | DT_TOP, 0, 0},
        {"vertically centred", DT_SINGLELINE | DT_CENTER | DT_VCENTER, (90 - tm.tmHeight) / 2, -2},
        {"bottom right", DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 90 - tm.tmHeight, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The lambda captures row by reference; Repaint paints within this iteration, so it draws
        // the current row.
        onPaint = [&](HDC dc, const PAINTSTRUCT &) {
            RECT r{0, 0, 300, 90};
            // The text holds a line end, but DT_SINGLELINE must keep it on one line, which the
            // ink's height below checks.
            DrawText(dc, "Xy line\nstays one", -1, &r, row.format);
        };
        // Repaint asks for an erase, so the previous row's text is gone before this row draws.
        Repaint();
        Ink ink = InkIn(Surface(), Surface().rect());
        ASSERT_TRUE(ink.any());
        EXPECT_GE(ink.top, row.wantTop);
        EXPECT_LT(ink.bottom, row.wantTop + tm.tmHeight) << "one line: the line end does not break it";
        if (row.wantLeft == 0) EXPECT_LE(ink.left, 3);
        if (row.wantLeft == -1) EXPECT_GE(ink.right, 300 - 4);
        if (row.wantLeft == -2) EXPECT_NEAR(ink.centreX(), 150.0, 2.0);
    }
}

TEST_F(GdiTest, CalcRectMeasuresWithoutDrawing) {
    Open(300, 100);
    TEXTMETRIC tm = Metrics();
    QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // Widths are Qt's advance of the text as shown: with prefix handling "&Open" measures as
    // "Open" and "a&&b" as "a&b", while DT_NOPREFIX measures the mark as a character.
    struct Row {
        const char *name;
        const char *text;
        UINT format;
        int width;
        int height;
    } rows[] = {
        {"two lines: the wider one", "ab\nA wider line", DT_CALCRECT, fm.horizontalAdvance("A wider line"),
         2 * tm.tmHeight},
        {"prefix mark takes no room", "&Open", DT_CALCRECT | DT_SINGLELINE, fm.horizontalAdvance("Open"), tm.tmHeight},
        {"doubled mark is one", "a&&b", DT_CALCRECT | DT_SINGLELINE, fm.horizontalAdvance("a&b"), tm.tmHeight},
        {"no prefix: the mark is text", "&Open", DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX,
         fm.horizontalAdvance("&Open"), tm.tmHeight},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        onPaint = [&](HDC dc, const PAINTSTRUCT &) {
            // A 1 by 1 rectangle at (5, 7): DT_CALCRECT must keep its top left, set its width and
            // height to the text's measured size, and answer that height.
            RECT r{5, 7, 6, 8};
            EXPECT_EQ(DrawText(dc, row.text, -1, &r, row.format), row.height);
            EXPECT_EQ(r.left, 5);
            EXPECT_EQ(r.top, 7);
            EXPECT_EQ(r.right - r.left, row.width);
            EXPECT_EQ(r.bottom - r.top, row.height);
        };
        Repaint();
        // The erase leaves the surface white, so any non-white pixel would mean DT_CALCRECT drew.
        EXPECT_FALSE(InkIn(Surface(), Surface().rect()).any()) << "measuring draws nothing";
    }
}

TEST_F(GdiTest, BeginPaintAnswersTheInvalidAreaAndDrawsOnlyThere) {
    Open(120, 100);
    TEXTMETRIC tm = Metrics();
    // Blue: a colour black text on white never makes.
    onPaint = [&](HDC, const PAINTSTRUCT &) { Fill(0x0000FF); };
    // Fill ignores any clipping, so after this paint every pixel is blue and any later change
    // shows.
    Repaint();
    ASSERT_EQ(Surface().pixel(110, 90) & 0xFFFFFF, 0x0000FFu);

    // Text cells over the whole client area, unclipped by the rectangle:
    // only the paint area may take them.
    onPaint = [&](HDC dc, const PAINTSTRUCT &) {
        RECT all{0, 0, 120, 100};
        std::string lines;
        // Enough lines to cover all 100 rows: with 16-pixel cells i runs 0 to 6, and seven lines
        // fill 112 rows.
        for (int i = 0; i * tm.tmHeight < 100; ++i) lines += "MMMMMMMMMMMMMMMMMMMMMMMM\n";
        DrawText(dc, lines.c_str(), -1, &all, DT_NOCLIP);
    };
    RECT part{10, 20, 50, 60};
    // Invalidating only part, with erase, must make BeginPaint answer exactly that rectangle as
    // rcPaint.
    InvalidateRect(w, &part, TRUE);
    UpdateWindow(w);
    ASSERT_TRUE(lastPaint);
    EXPECT_EQ(lastPaint->rcPaint.left, 10);
    EXPECT_EQ(lastPaint->rcPaint.top, 20);
    EXPECT_EQ(lastPaint->rcPaint.right, 50);
    EXPECT_EQ(lastPaint->rcPaint.bottom, 60);
    EXPECT_FALSE(lastPaint->fErase) << "the default procedure erased";
    const QImage &image = Surface();
    int unpainted = 0, changedOutside = 0;
    // Inside the paint area, right and bottom exclusive, no blue may survive the erase and text;
    // outside it every pixel must still be blue.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) {
            bool blue = (image.pixel(x, y) & 0xFFFFFF) == 0x0000FFu;
            if (x >= 10 && x < 50 && y >= 20 && y < 60) unpainted += blue;
            else changedOutside += !blue;
        }
    EXPECT_EQ(unpainted, 0) << "the text's cells cover the paint area";
    EXPECT_EQ(changedOutside, 0) << "neither erase nor drawing leaves the paint area";
}

// Text on the screen is black on a white cell, whichever call draws it.
TEST_F(GdiTest, TextIsBlackOnAWhiteCell) {
    Open(200, 60);
    TEXTMETRIC tm = Metrics();
    struct Row {
        const char *name;
        std::function<void(HDC)> draw;  // the word "Hi" with its cell's top left at (4, 6)
    } rows[] = {
        {"DrawText",
         [](HDC dc) {
             RECT r{4, 6, 200, 60};
             EXPECT_GT(DrawText(dc, "Hi", -1, &r, DT_SINGLELINE), 0);
         }},
        {"TabbedTextOut", [](HDC dc) { EXPECT_NE(TabbedTextOut(dc, 4, 6, "Hi", 2, 0, nullptr, 4), 0); }},
    };
    // The cell "Hi" takes is this wide; the checks below expect the fill to span exactly these
    // columns from x = 4.
    const int width = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).horizontalAdvance("Hi");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        onPaint = [&](HDC dc, const PAINTSTRUCT &) {
            // Blue first, so any cell pixel the text call leaves unfilled stays blue.
            Fill(0x0000FF);
            row.draw(dc);
        };
        Repaint();
        const QImage &image = Surface();
        // The cell's bottom-left corner is background, never a glyph.
        EXPECT_EQ(image.pixel(4, 6 + tm.tmHeight - 1) & 0xFFFFFF, 0xFFFFFFu);
        // The row just below and the column just right of the cell must stay blue, so the cell's
        // fill stops at its edges.
        EXPECT_EQ(image.pixel(4, 6 + tm.tmHeight) & 0xFFFFFF, 0x0000FFu) << "below the cell";
        EXPECT_EQ(image.pixel(4 + width, 6) & 0xFFFFFF, 0x0000FFu) << "right of the cell";
        int unfilled = 0;
        bool dark = false;
        for (int y = 6; y < 6 + tm.tmHeight; ++y)
            for (int x = 4; x < 4 + width; ++x) {
                QRgb c = image.pixel(x, y);
                unfilled += (c & 0xFFFFFF) == 0x0000FFu;
                // A pixel counts as black when every channel is below 0x40, which allows for
                // anti-aliased glyphs.
                dark = dark || (qRed(c) < 0x40 && qGreen(c) < 0x40 && qBlue(c) < 0x40);
            }
        EXPECT_EQ(unfilled, 0) << "the whole cell is filled";
        EXPECT_TRUE(dark) << "the text is black";
    }
}

// The extent is the size TabbedTextOut answers for the same line, on a
// screen context and on a printer context alike.
TEST_F(GdiTest, TabbedTextExtentMeasuresWhatWouldBeDrawn) {
    Open(400, 60);
    const std::string pdf = windir_->path() + "/extent.pdf";
    // A printer context writing a PDF into the test's temporary Windows directory; StartDoc opens
    // the document before it is measured on.
    HDC printer = CreateDC("pdf", "PDF", pdf.c_str(), nullptr);
    ASSERT_TRUE(printer);
    ASSERT_GT(StartDoc(printer, nullptr), 0);
    HDC screen = GetDC(w);
    for (const char *text : {"", "Hi", "a\ttab", "a somewhat longer line of text"}) {
        SCOPED_TRACE(text);
        for (HDC dc : {screen, printer}) {
            // The extent packs the width in the low word and the height in the high word;
            // TabbedTextOut must answer the same packed value, and even the empty string has a
            // nonzero height.
            DWORD extent = GetTabbedTextExtent(dc, text, -1, 0, nullptr);
            EXPECT_EQ(DWORD(TabbedTextOut(dc, 0, 0, text, -1, 0, nullptr, 0)), extent);
            EXPECT_GT(HIWORD(extent), 0);
        }
    }
    // A count of 2 measures only "ab", so it must come out narrower than all of "abc".
    EXPECT_LT(LOWORD(GetTabbedTextExtent(screen, "abc", 2, 0, nullptr)),
              LOWORD(GetTabbedTextExtent(screen, "abc", 3, 0, nullptr)));
    ReleaseDC(w, screen);
    EndDoc(printer);
    DeleteDC(printer);
}

TEST_F(GdiTest, TheWindowRectangleGivesTheWantedClientArea) {
    // AdjustWindowRect turns the wanted client rectangle for style into a window rectangle; moving
    // the window there must give back a 312 by 57 client area with the frame's top left at (20,
    // 30).
    for (DWORD style : {DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU), DWORD(WS_OVERLAPPEDWINDOW)}) {
        SCOPED_TRACE(style);
        // Each style gets a fresh window, destroyed at the end of the iteration; w keeps the dead
        // handle, which TearDown's IsWindow check skips.
        Open(50, 50);
        RECT r{20, 30, 20 + 312, 30 + 57};
        ASSERT_TRUE(AdjustWindowRect(&r, style, FALSE));
        MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        RECT client{};
        ASSERT_TRUE(GetClientRect(w, &client));
        EXPECT_EQ(client.right - client.left, 312);
        EXPECT_EQ(client.bottom - client.top, 57);
        QWidget *widget = win16::qt::WidgetOf(w);
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->frameGeometry().topLeft(), QPoint(20, 30)) << "the frame's screen position";
        DestroyWindow(w);
    }
    EXPECT_FALSE(AdjustWindowRect(nullptr, WS_POPUP, FALSE));
}

TEST_F(GdiTest, BadHandlesAreRefused) {
    Open(50, 50);
    RECT r{0, 0, 10, 10};
    HDC dc = GetDC(w);
    // A null context or null text makes DrawText answer 0.
    EXPECT_EQ(DrawText(nullptr, "x", 1, &r, 0), 0);
    EXPECT_EQ(DrawText(dc, nullptr, 1, &r, 0), 0);
    EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
    EXPECT_EQ(GetStockObject(1), nullptr) << "no stock object but the white brush";
    EXPECT_EQ(GetStockObject(-1), nullptr);
    // ReleaseDC answers 1 only for the window the context came from and only once; a null window
    // or a second release answers 0.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0) << "not the window it belongs to";
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    EXPECT_EQ(ReleaseDC(w, dc), 0) << "given back already";
    EXPECT_FALSE(GetTextMetrics(dc, nullptr));
    // WindowFromXid gives a handle for an X window this program did not make; GetDC gives no
    // context for it.
    EXPECT_EQ(GetDC(win16::WindowFromXid(0x400001)), nullptr) << "another program's window";
    EXPECT_EQ(GetDC(nullptr), nullptr) << "no window";
}

}  // namespace
