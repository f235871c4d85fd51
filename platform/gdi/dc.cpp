// Device contexts of the process's own windows: taking and giving back,
// painting.
#include <QRegion>

#include <map>
#include <memory>

#include "internal.h"
#include "../user/qt.h"
#include "win16/user.h"

namespace win16::gdi {
namespace {

std::map<DeviceContext *, std::unique_ptr<DeviceContext>> contexts;  // live ones

HDC NewContext(HWND w, const QRect &clip) {
    auto dc = std::make_unique<DeviceContext>();
    dc->window = w;
    dc->clip = clip;
    DeviceContext *raw = dc.get();
    contexts.emplace(raw, std::move(dc));
    return reinterpret_cast<HDC>(raw);
}

// Only the process's own windows have something to draw into; asking
// whether the widget exists does not make the surface (a window whose
// surface does not exist yet is painted whole when first shown).
bool IsOwnWindow(HWND w) { return w && win16::qt::WidgetOf(w) != nullptr; }

QRect ClientArea(HWND w) {
    RECT r{};
    if (!GetClientRect(w, &r)) return QRect();
    return QRect(0, 0, r.right - r.left, r.bottom - r.top);
}

}  // namespace

DeviceContext *ContextOf(HDC dc) {
    auto it = contexts.find(reinterpret_cast<DeviceContext *>(dc));
    return it == contexts.end() ? nullptr : it->second.get();
}

bool OpenPainter(DeviceContext &dc, QPainter &painter) {
    QImage *surface = win16::qt::SurfaceOf(dc.window);
    if (!surface || surface->isNull() || !painter.begin(surface)) return false;
    painter.setClipRect(dc.clip.isNull() ? QRect(QPoint(0, 0), surface->size()) : dc.clip);
    return true;
}

void Drew(DeviceContext &dc, const QRect &area) {
    QRect limit = dc.clip.isNull() ? ClientArea(dc.window) : dc.clip;
    dc.drawn |= area.intersected(limit);
}

}  // namespace win16::gdi

using namespace win16::gdi;

HDC GetDC(HWND w) {
    if (!IsOwnWindow(w)) return nullptr;
    return NewContext(w, QRect());
}

int ReleaseDC(HWND w, HDC h) {
    DeviceContext *dc = ContextOf(h);
    if (!dc || dc->window != w) return 0;
    if (!dc->drawn.isEmpty()) win16::qt::SurfaceChanged(w, dc->drawn);
    contexts.erase(dc);
    return 1;
}

HDC BeginPaint(HWND w, PAINTSTRUCT *ps) {
    if (!ps || !IsOwnWindow(w)) return nullptr;
    QRect area = win16::qt::PaintRect(w);
    HDC h = NewContext(w, area);
    *ps = PAINTSTRUCT{};
    ps->hdc = h;
    ps->rcPaint = RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    // The default erase clears the whole surface; only the area being
    // painted may lose what it shows, so the rest is put back afterwards.
    QImage *surface = win16::qt::SurfaceOf(w);
    QImage before = surface ? surface->copy() : QImage();
    LRESULT erased = SendMessage(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(h), 0);
    ps->fErase = erased ? FALSE : TRUE;
    if (QImage *after = win16::qt::SurfaceOf(w); after && !before.isNull()) {
        QRegion outside = QRegion(QRect(QPoint(0, 0), after->size())).subtracted(QRegion(area));
        if (!outside.isEmpty()) {
            QPainter p(after);
            p.setClipRegion(outside);
            p.drawImage(0, 0, before);
        }
    }
    if (DeviceContext *dc = ContextOf(h)) dc->drawn |= area;
    return h;
}

BOOL EndPaint(HWND w, const PAINTSTRUCT *ps) {
    if (!ps) return FALSE;
    DeviceContext *dc = ContextOf(ps->hdc);
    if (!dc || dc->window != w) return FALSE;
    if (!dc->drawn.isEmpty() && IsOwnWindow(w)) win16::qt::SurfaceChanged(w, dc->drawn);
    contexts.erase(dc);
    return TRUE;
}
