// Dialog templates the program registers by name, the font a template asks
// for and the dialog units that place its controls.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "internal.h"
#include "win16/ascii.h"

namespace win16::user::dialog {
namespace {

std::map<std::string, Template> templates;  // by lower-case name

std::string Lower(const std::string &s) { return win16::Fold(s); }

// Rounds as the classic MulDiv does.
int MulDiv(int a, int b, int c) {
    long long p = (long long)a * b;
    return int(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

}  // namespace

const Template *FindTemplate(LPCSTR name, const char *caller) {
    if (!name || reinterpret_cast<UINT_PTR>(name) <= 0xFFFF) {
        std::fprintf(stderr, "%s: templates are named by text here\n", caller);
        return nullptr;
    }
    auto found = templates.find(Lower(name));
    if (found == templates.end()) {
        std::fprintf(stderr, "%s: no dialog template \"%s\" is registered\n", caller, name);
        return nullptr;
    }
    return &found->second;
}

// "Helv", "MS Sans Serif" and "System" are the desktop's sans-serif font
// (the system font bold, as the classic one looks); other names are asked
// for by name.
QFont TemplateFont(const Template &t) {
    std::string name = Lower(t.fontName);
    QFont f;
    if (name.empty() || name == "helv" || name == "ms sans serif" || name == "system") {
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        if (name == "system") f.setBold(true);
    } else {
        f = QFont(QString::fromLocal8Bit(t.fontName.c_str()));
    }
    f.setStyleHint(QFont::SansSerif);
    if (t.pointSize > 0) f.setPointSize(t.pointSize);
    return f;
}

QSize BaseUnits(const QFont &font) {
    QFontMetrics fm(font);
    int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Templates count 8 units a line of text. A line as the controls lay it
    // out can be a pixel taller than the rounded font height (its ascent
    // and descent are fractional): the unit follows the taller, or texts
    // placed line by line creep down onto the dialog's edge.
    QTextLayout layout(QStringLiteral("Xg"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    int height = std::max(fm.height(), int(std::ceil(line.height())));
    return QSize(std::max(1, (letters + 26) / 52), std::max(1, height));
}

QRect ToPixels(const QSize &base, int x, int y, int cx, int cy) {
    return QRect(MulDiv(x, base.width(), 4), MulDiv(y, base.height(), 8), MulDiv(cx, base.width(), 4),
                 MulDiv(cy, base.height(), 8));
}

}  // namespace win16::user::dialog

using namespace win16::user::dialog;

void RegisterDialogTemplate(LPCSTR name, const DLGTEMPLATE *d) {
    if (!name || !*name || reinterpret_cast<UINT_PTR>(name) <= 0xFFFF || !d) {
        std::fprintf(stderr, "dialog template: a name and a template are needed\n");
        return;
    }
    if (d->itemCount < 0 || (d->itemCount > 0 && !d->items) || d->cx <= 0 || d->cy <= 0) {
        std::fprintf(stderr, "dialog template \"%s\": size or item list is not valid\n", name);
        return;
    }
    Template t;
    t.caption = d->caption ? d->caption : "";
    t.fontName = d->fontName ? d->fontName : "";
    t.pointSize = d->pointSize;
    t.units = QRect(d->x, d->y, d->cx, d->cy);
    t.style = d->style;
    for (int i = 0; i < d->itemCount; ++i) {
        DLGITEM item = d->items[i];
        t.texts.push_back(std::make_unique<std::string>(item.text ? item.text : ""));
        item.text = t.texts.back()->c_str();
        t.items.push_back(item);
    }
    templates[Lower(name)] = std::move(t);
}
