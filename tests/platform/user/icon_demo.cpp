// Not a test: a program that lives as a desktop icon, to look at the icon
// and its system menu on a real display (Xvfb :7 and a screenshot).
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "win16/user.h"

namespace {

// A clock face, drawn here so the demo needs no image file.
QByteArray ClockPng() {
    // Draws a 32x32 clock face on a transparent ARGB image: a pale yellow disc with a 2-pixel
    // black rim, and two hands drawn from the centre at (16,16).
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(255, 255, 160));
    p.drawEllipse(2, 2, 28, 28);
    p.drawLine(16, 16, 16, 7);
    p.drawLine(16, 16, 23, 19);
    // The painter must end before the image is saved.
    p.end();
    // Encodes the image as PNG into an in-memory byte array, the form RegisterIconResource takes.
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

LRESULT DemoProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // Refusing WM_QUERYOPEN means a double click never opens the window from its icon.
    case WM_QUERYOPEN:
        return 0;  // stays an icon
    case WM_SYSCOMMAND:
        // 100 is the id of the Tasks item appended to the system menu in WinMain; other system
        // commands fall through to DefWindowProc.
        if (wParam == 100) {
            MessageBox(w, "Tasks would open here.", "Tikora", MB_ICONINFORMATION);
            return 0;
        }
        break;
    case WM_DESTROY:
        // The quit message makes GetMessage return false, which ends WinMain's loop.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(w, msg, wParam, lParam);
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    QByteArray png = ClockPng();
    // The resource has to be registered before LoadIcon looks it up by name.
    win16::RegisterIconResource("icnAppIcon", reinterpret_cast<const unsigned char *>(png.constData()),
                                size_t(png.size()));
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DemoProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, "icnAppIcon");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "Tikora";
    RegisterClass(&wc);
    HWND w = CreateWindow("Tikora", "Tikora", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    // Program items are appended after the standard ones: a separator, a plain item 113, another
    // separator, Tasks as 100, and a popup whose View item (110) is checked and whose Print item
    // (111) is grayed.
    HMENU sys = GetSystemMenu(w, FALSE);
    HMENU logging = CreatePopupMenu();
    AppendMenu(logging, MF_STRING | MF_CHECKED, 110, "View");
    AppendMenu(logging, MF_STRING | MF_GRAYED, 111, "Print...");
    AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenu(sys, MF_STRING, 113, "Disable Tikora");
    AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenu(sys, MF_STRING, 100, "&Tasks...");
    AppendMenu(sys, MF_POPUP, reinterpret_cast<UINT_PTR>(logging), "Logging");
    DragAcceptFiles(w, TRUE);
    // Shown minimised without activation, so the program appears only as a desktop icon.
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    UpdateWindow(w);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    // Returns the code given to PostQuitMessage, which the WM_QUIT message carries in wParam.
    return int(m.wParam);
}
