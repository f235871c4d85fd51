// Icon resources registered by name for LoadIcon, the stock icon, and the
// stock cursors (the wait cursor is an application-wide override).
#include <QApplication>
#include <QCursor>
#include <QPainter>

#include <cstdio>
#include <map>

#include "internal.h"
#include "win16/ascii.h"
#include "qt.h"

namespace {

constexpr UINT_PTR kIconBase = 0x6000;      // handles of registered icons
constexpr UINT_PTR kStockIcon = 0x5FFF;     // IDI_APPLICATION
constexpr UINT_PTR kCursorBase = 0x7000;    // cursor handle = base + resource number

std::map<std::string, size_t> iconNames;    // lower-case name -> index
std::vector<QImage> iconImages;             // by index
HCURSOR current = nullptr;                  // the cursor SetCursor set last
bool waitOverride = false;                  // our wait cursor override is on

std::string Lower(const char *s) { return win16::Fold(s); }

bool IsResourceNumber(LPCSTR name) { return reinterpret_cast<UINT_PTR>(name) <= 0xFFFF; }

}  // namespace

namespace win16::user {

QImage IconImageOf(HICON icon) {
    auto h = reinterpret_cast<UINT_PTR>(icon);
    if (h == kStockIcon) return DefaultIconImage();
    if (h < kIconBase || h - kIconBase >= iconImages.size()) return QImage();
    return iconImages[h - kIconBase];
}

QImage DefaultIconImage() {
    // A window with a title bar: what a program without an icon of its own shows.
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(2, 4, 27, 23);
    p.fillRect(3, 5, 26, 5, QColor(0, 0, 128));
    return img;
}

}  // namespace win16::user

namespace win16 {

void RegisterIconResource(LPCSTR name, const unsigned char *data, size_t size) {
    if (!name || IsResourceNumber(name) || !data || size == 0) {
        std::fprintf(stderr, "icon resource: a name and image data are needed\n");
        return;
    }
    QImage img;
    if (!img.loadFromData(data, int(size))) {
        std::fprintf(stderr, "icon resource \"%s\": the data is not a PNG or XPM image\n", name);
        return;
    }
    std::string key = Lower(name);
    if (auto it = iconNames.find(key); it != iconNames.end()) {
        iconImages[it->second] = img;
        return;
    }
    iconNames.emplace(key, iconImages.size());
    iconImages.push_back(img);
}

namespace qt {
QImage IconImage(HICON icon) { return user::IconImageOf(icon); }
}  // namespace qt

}  // namespace win16

HICON LoadIcon(HINSTANCE, LPCSTR name) {
    if (!name) return nullptr;
    if (IsResourceNumber(name))
        return name == IDI_APPLICATION ? reinterpret_cast<HICON>(kStockIcon) : nullptr;
    auto it = iconNames.find(Lower(name));
    return it == iconNames.end() ? nullptr : reinterpret_cast<HICON>(kIconBase + it->second);
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR name) {
    // Only the stock cursors exist; the program has none of its own.
    auto n = reinterpret_cast<UINT_PTR>(name);
    if (!IsResourceNumber(name) || n < 32512 || n > 32516) return nullptr;
    return reinterpret_cast<HCURSOR>(kCursorBase + n);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR before = current;
    current = cursor;
    bool wait = reinterpret_cast<UINT_PTR>(cursor) == kCursorBase + 32514;
    if (!QApplication::instance()) return before;
    if (wait && !waitOverride) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waitOverride = true;
    } else if (!wait && waitOverride) {
        QApplication::restoreOverrideCursor();
        waitOverride = false;
    }
    return before;
}
