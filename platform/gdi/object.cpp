// Brushes, pens and fonts: the stock set and the brushes a program makes.
#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include <array>
#include <memory>
#include <map>

#include "internal.h"

namespace win16::gdi {
namespace {

constexpr int kStockCount = SYSTEM_FIXED_FONT + 1;

std::array<Object, kStockCount> &StockTable() {
    static std::array<Object, kStockCount> table = [] {
        std::array<Object, kStockCount> t{};
        auto brush = [&](int i, QColor c) { t[i] = Object{Object::Brush, c, {}, -1, true}; };
        auto pen = [&](int i, QColor c) { t[i] = Object{Object::Pen, c, {}, -1, true}; };
        auto font = [&](int i) { t[i] = Object{Object::Font, {}, {}, i, true}; };
        brush(WHITE_BRUSH, QColor(255, 255, 255));
        brush(LTGRAY_BRUSH, QColor(192, 192, 192));
        brush(GRAY_BRUSH, QColor(128, 128, 128));
        brush(DKGRAY_BRUSH, QColor(64, 64, 64));
        brush(BLACK_BRUSH, QColor(0, 0, 0));
        brush(NULL_BRUSH, QColor());
        pen(WHITE_PEN, QColor(255, 255, 255));
        pen(BLACK_PEN, QColor(0, 0, 0));
        pen(NULL_PEN, QColor());
        for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                      SYSTEM_FIXED_FONT})
            font(i);
        // Index 9 (and 15, a palette) are no objects here.
        t[9].kind = Object::Brush;
        t[9].stock = false;
        t[15].kind = Object::Brush;
        t[15].stock = false;
        return t;
    }();
    return table;
}

bool IsStockIndex(int i) {
    return i >= 0 && i < kStockCount && StockTable()[size_t(i)].stock;
}

// Brushes the program made and has not deleted.
std::map<Object *, std::unique_ptr<Object>> &Made() {
    static std::map<Object *, std::unique_ptr<Object>> made;
    return made;
}

// The stock fonts, made from the desktop's fonts once the toolkit runs:
// the proportional ones are the desktop's sans-serif, the fixed ones its
// monospaced font.
QFont MakeStockFont(int index) {
    bool fixed = index == OEM_FIXED_FONT || index == ANSI_FIXED_FONT || index == SYSTEM_FIXED_FONT;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QFont f;
        f.setStyleHint(fixed ? QFont::Monospace : QFont::SansSerif);
        return f;
    }
    QFont f = QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    f.setStyleHint(fixed ? QFont::Monospace : QFont::SansSerif);
    if (fixed) f.setFixedPitch(true);
    return f;
}

}  // namespace

Object *ObjectOf(HGDIOBJ h) {
    if (!h) return nullptr;
    auto &table = StockTable();
    for (auto &o : table)
        if (&o == h) return o.stock ? &o : nullptr;
    auto &made = Made();
    auto it = made.find(static_cast<Object *>(h));
    return it == made.end() ? nullptr : it->second.get();
}

Object *Stock(int index) { return IsStockIndex(index) ? &StockTable()[size_t(index)] : nullptr; }

QFont FontOf(Object *font) {
    if (!font || font->kind != Object::Font) font = Stock(SYSTEM_FONT);
    if (!font->font) font->font = MakeStockFont(font->stockFont >= 0 ? font->stockFont : SYSTEM_FONT);
    return *font->font;
}

QColor ColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace win16::gdi

using namespace win16::gdi;

HGDIOBJ GetStockObject(int index) { return Stock(index); }

HBRUSH CreateSolidBrush(COLORREF color) {
    auto brush = std::make_unique<Object>(Object{Object::Brush, ColorOf(color), {}, -1, false});
    Object *raw = brush.get();
    Made().emplace(raw, std::move(brush));
    return reinterpret_cast<HBRUSH>(raw);
}

BOOL DeleteObject(HGDIOBJ h) {
    Object *o = ObjectOf(h);
    if (!o) return FALSE;
    if (o->stock) return TRUE;
    // A context still holding it would draw with freed memory.
    if (SelectedAnywhere(o)) return FALSE;
    Made().erase(o);
    return TRUE;
}
