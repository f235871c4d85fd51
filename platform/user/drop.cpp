// Files dropped on a window: the drop handle that WM_DROPFILES carries.
#include <QMimeData>
#include <QUrl>

#include <cstring>
#include <map>

#include "internal.h"

namespace {

// What one drop delivered.
struct Drop {
    std::vector<std::string> files;  // full paths, in the order dragged
    POINT at;                        // where it was dropped, client coordinates
};

// A drop's entry stays from NewDrop until DragFinish erases it.
std::map<UINT_PTR, Drop> drops;
// Each drop gets the next value: the first is 0x8000, the next 0x8001.
UINT_PTR nextDrop = 0x8000;

}  // namespace

namespace win16::user {

HDROP NewDrop(std::vector<std::string> files, POINT at) {
    UINT_PTR h = nextDrop++;
    drops.emplace(h, Drop{std::move(files), at});
    return reinterpret_cast<HDROP>(h);
}

// URLs that are not local files are skipped. For such a drop, the list can be shorter or empty.
std::vector<std::string> LocalFiles(const QMimeData *data) {
    std::vector<std::string> out;
    if (!data || !data->hasUrls()) return out;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile()) out.push_back(url.toLocalFile().toLocal8Bit().toStdString());
    return out;
}

}  // namespace win16::user

using namespace win16::user;

void DragAcceptFiles(HWND w, BOOL accept) {
    Window *win = FindWindow(w);
    if (!win) return;
    win->acceptFiles = accept != FALSE;
    IconChanged(w);
}

// Index 0xFFFFFFFF answers the file count, and an unknown handle or index answers 0. With no
// buffer, the path's full length is returned. Otherwise at most size-1 bytes are copied and
// terminated: a 10-byte path into size 5 copies 4 and returns 4.
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    auto it = drops.find(reinterpret_cast<UINT_PTR>(drop));
    if (it == drops.end()) return 0;
    const auto &files = it->second.files;
    if (index == 0xFFFFFFFFu) return UINT(files.size());
    if (index >= files.size()) return 0;
    const std::string &path = files[index];
    if (!buffer || size == 0) return UINT(path.size());
    size_t n = std::min(path.size(), size_t(size - 1));
    std::memcpy(buffer, path.data(), n);
    buffer[n] = 0;
    return UINT(n);
}

// Later queries with this handle answer 0.
void DragFinish(HDROP drop) { drops.erase(reinterpret_cast<UINT_PTR>(drop)); }
