// What the modules of GDI share among themselves.
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <optional>
#include <vector>

#include "win16/gdi.h"

namespace win16::gdi {

// A brush, pen or font: stock or made by the program.
struct Object {
    enum Kind { Brush, Pen, Font } kind;  // what it is
    QColor color;                         // brush or pen colour; invalid: the null brush/pen
    std::optional<QFont> font;            // the font, made once the toolkit is up
    int stockFont = -1;                   // which stock font this is, -1 for others
    bool stock = false;                   // never deleted
};

// A device context: a window's client area, or the screen (measure only).
struct DeviceContext {
    HWND window;                   // whose surface it draws into; null: the screen
    Object *font;                  // selected font
    Object *brush;                 // selected brush
    Object *pen;                   // selected pen
    COLORREF textColor = RGB(0, 0, 0);       // SetTextColor
    COLORREF bkColor = RGB(255, 255, 255);   // SetBkColor
    int bkMode = OPAQUE;                     // SetBkMode
    QRect clip;                    // where drawing may land, client coordinates
    QRect drawn;                   // what was drawn since the context was taken
};

// object.cpp
Object *ObjectOf(HGDIOBJ h);  // null for a handle that is no live object
Object *Stock(int index);     // null for an unknown index
QFont FontOf(Object *font);   // the selected font (the system font when in doubt)
QColor ColorOf(COLORREF c);

// dc.cpp
DeviceContext *ContextOf(HDC dc);  // null for a handle that is no live context
// Begins the painter on the context's surface, clipped to its drawing
// area; false for the screen's context or a window that is gone.
bool OpenPainter(DeviceContext &dc, QPainter &painter);
// True while some live context has the object selected.
bool SelectedAnywhere(const Object *o);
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
BOOL PrinterTextOut(HDC dc, int x, int y, LPCSTR text, int count);
LONG PrinterTabbedTextOut(HDC dc, int x, int y, LPCSTR text, int count, int tabCount, const int *tabStops,
                          int tabOrigin);
DWORD PrinterTabbedTextExtent(HDC dc, LPCSTR text, int count, int tabCount, const int *tabStops);

}  // namespace win16::gdi
