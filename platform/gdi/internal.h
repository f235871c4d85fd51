// What the modules of GDI share among themselves.
#pragma once

#include <QFontMetrics>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <vector>

#include "win16/gdi.h"

namespace win16::gdi {

// A device context: a window's client area.
// Text is drawn black on a white cell in the screen font; nothing changes that.
struct DeviceContext {
    HWND window;                   // whose surface it draws into
    QRect clip;                    // where drawing may land, client coordinates
    QRect drawn;                   // what was drawn since the context was taken
};

// object.cpp
QFont ScreenFont();  // the desktop's sans-serif, made once the toolkit is up

// dc.cpp
DeviceContext *ContextOf(HDC dc);  // null for a handle that is no live context
// Begins the painter on the context's surface, clipped to its drawing
// area; false for a window that is gone or has no surface yet.
bool OpenPainter(DeviceContext &dc, QPainter &painter);
// Notes an area drawn, so it is shown when the context is given back.
void Drew(DeviceContext &dc, const QRect &area);

// tabbed.cpp: one line with tabs laid out as pieces of text and where each
// starts; width is where the line ends, relative to x.
struct TabPiece {
    int x;          // where it starts
    QString text;   // what it shows
};
std::vector<TabPiece> LayOutTabs(const QFontMetrics &fm, int x, LPCSTR text, size_t n, int tabCount,
                                 const int *tabStops, int tabOrigin, int *width);

// printer.cpp: text on printer contexts, which draw into a document rather
// than a window's surface.
bool IsPrinterContext(HDC dc);
BOOL PrinterTextMetrics(HDC dc, TEXTMETRIC *tm);
LONG PrinterTabbedTextOut(HDC dc, int x, int y, LPCSTR text, int count, int tabCount, const int *tabStops,
                          int tabOrigin);
DWORD PrinterTabbedTextExtent(HDC dc, LPCSTR text, int count, int tabCount, const int *tabStops);

}  // namespace win16::gdi
