// Stock objects and the one font screen contexts draw with.
#include <QFontDatabase>
#include <QGuiApplication>

#include <optional>

#include "internal.h"

namespace win16::gdi {

QFont ScreenFont() {
    // Made on first use; only a running toolkit knows the desktop's font.
    static std::optional<QFont> font;
    if (font) return *font;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    else
        font.emplace();
    font->setStyleHint(QFont::SansSerif);
    return *font;
}

}  // namespace win16::gdi

HGDIOBJ GetStockObject(int index) {
    // The white brush is the only stock object programs ask for, as a window
    // class's background; the default erase paints white whatever the class
    // names, so the handle only has to be a live one.
    static char whiteBrush;
    return index == WHITE_BRUSH ? &whiteBrush : nullptr;
}
