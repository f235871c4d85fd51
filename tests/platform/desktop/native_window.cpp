// A native Wayland window for the window-list tests, where the usual
// terminals fail (foot divides by a screen's physical size, which a virtual
// KWin screen leaves at zero). Usage: native_window TITLE APP_ID [SECONDS].
// It stays until the compositor closes it, it is killed, or SECONDS passed.
#include <QGuiApplication>
#include <QRasterWindow>
#include <QTimer>

#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) return 2;
    qputenv("QT_QPA_PLATFORM", "wayland");
    QGuiApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[2]));
    QRasterWindow window;
    window.setTitle(QString::fromLocal8Bit(argv[1]));
    window.resize(200, 100);
    window.show();
    if (argc == 4) QTimer::singleShot(std::atoi(argv[3]) * 1000, &window, &QWindow::close);
    return app.exec();
}
