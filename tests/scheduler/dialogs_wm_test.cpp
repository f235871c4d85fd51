// The scheduler's dialogs and windows under a real window manager (the one
// WITH_WM names, started by with-xvfb.sh), driven with the X server's
// keyboard: laid out so nothing covers another, the task list's Delete and
// keys, and the pictures panels show for the program's windows.
// TIKORA_SHOTS=<directory> keeps screenshots of the task list and the
// add-task dialog there, to look at.
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "../platform/desktop/xdisplay.h"
#include "fixture.h"
#include "user/qt.h"
#include "win16/testing.h"

extern char **environ;

namespace {

constexpr int kPatienceMs = 15000;

bool RunProgram(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // The layer may reap it first; then the key was sent all the same.
    if (waitpid(pid, &status, 0) != pid) return true;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Keys(const std::string &keys) { return RunProgram({"xdotool", "key", "--delay", "30", keys}); }

// The dialog's own loop, as a test waits inside it.
bool PumpDialog(HWND d, const std::function<bool()> &done, int ms = kPatienceMs) {
    QElapsedTimer clock;
    clock.start();
    MSG m;
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            if (!d || !IsWindow(d) || !IsDialogMessage(d, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
    }
    return done();
}

// Controls of a dialog that cover one another (a group box holds its
// buttons, which is no covering), as "id/id" pairs.
std::vector<std::string> Overlaps(HWND d) {
    QWidget *dialog = win16::qt::WidgetOf(d);
    std::vector<QWidget *> controls;
    for (QObject *o : dialog->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && w->isVisible() && win16::qt::WindowOfWidget(w) != d)
            controls.push_back(w);
    std::vector<std::string> out;
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            QRect a = controls[i]->geometry(), b = controls[j]->geometry();
            if (!a.intersects(b)) continue;
            bool aGroup = controls[i]->findChild<QGroupBox *>() != nullptr;
            bool bGroup = controls[j]->findChild<QGroupBox *>() != nullptr;
            if ((aGroup && !bGroup) || (bGroup && !aGroup)) continue;
            out.push_back(std::to_string(GetDlgCtrlID(win16::qt::WindowOfWidget(controls[i]))) + "/" +
                          std::to_string(GetDlgCtrlID(win16::qt::WindowOfWidget(controls[j]))));
        }
    return out;
}

class DialogsWmTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (const char *why = WhyNoWindowManager()) GTEST_SKIP() << why;
        ASSERT_TRUE(x_.ok());
    }
    // Waits until the manager shows the dialog and it is active.
    void Managed(HWND d) {
        QWidget *widget = win16::qt::WidgetOf(d);
        xcb_window_t xid = widget->winId();
        ASSERT_TRUE(PumpDialog(d, [&] { return x_.Managed(xid).wmState == 1 && widget->isActiveWindow(); }))
            << "the manager never showed the dialog";
    }
    static void Shot(const char *name) {
        if (const char *dir = getenv("TIKORA_SHOTS"))
            RunProgram({"import", "-window", "root", std::string(dir) + "/" + name});
    }

    XDisplay x_;
};

TEST_F(DialogsWmTest, TheTaskListAndTheAddTaskDialogThroughTheKeyboard) {
    Start("[Tasks]\nBackup=0xfff,0x01,02:00,00,0,7,0,b.exe\n");
    ShowWindow(w, SW_SHOWMINNOACTIVE);  // as WinMain shows it
    bool addShown = false;
    EXPECT_TRUE(WithDialog([&](HWND d) {
        Managed(d);
        EXPECT_EQ(Overlaps(d), std::vector<std::string>{}) << "controls cover one another";
        auto *list = win16::qt::WidgetOf(GetDlgItem(d, 301))->findChild<QListWidget *>();
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->verticalScrollBar()->isVisible()) << "the scroll bar stays";
        EXPECT_FALSE(list->verticalScrollBar()->isEnabled()) << "disabled while every line fits";
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 303)));
        Shot("tasklist.png");

        // The focus is on the list: Down selects its one line.
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 301));
        ASSERT_TRUE(Keys("Down"));
        EXPECT_TRUE(PumpDialog(d, [&] { return SendDlgItemMessage(d, 301, LB_GETCURSEL, 0, 0) == 0; }));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 303)));

        // A double click on the line opens the add-task dialog for it, Alt+A
        // for a new task; Alt+C cancels either. Back in the list nothing is
        // selected, so there is nothing to delete.
        struct Way {
            const char *name;
            std::function<bool()> open;
        };
        const Way ways[] = {
            {"double click", [&] {
                 QPoint at = list->viewport()->mapToGlobal(list->visualItemRect(list->item(0)).center());
                 return RunProgram({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click",
                                    "--repeat", "2", "--delay", "60", "1"});
             }},
            {"Alt+A", [] { return Keys("alt+a"); }},
        };
        for (const Way &way : ways) {
            SCOPED_TRACE(way.name);
            SendDlgItemMessage(d, 301, LB_SETCURSEL, 0, 0);
            SendMessage(d, WM_COMMAND, MAKELONG(301, LBN_SELCHANGE), LPARAM(GetDlgItem(d, 301)));
            ASSERT_TRUE(IsWindowEnabled(GetDlgItem(d, 303)));
            addShown = false;
            win16::test::OnDialogShown([&](HWND add) {
                addShown = true;
                Managed(add);
                EXPECT_EQ(Overlaps(add), std::vector<std::string>{}) << "controls cover one another";
                Shot("addtask.png");
                ASSERT_TRUE(Keys("alt+c"));
                PumpDialog(add, [&] { return !win16::test::DialogRunning(add); });
                if (win16::test::DialogRunning(add)) EndDialog(add, -2);
            });
            ASSERT_TRUE(way.open());
            ASSERT_TRUE(PumpDialog(d, [&] { return addShown; })) << "no add-task dialog";
            win16::test::OnDialogShown(nullptr);
            Managed(d);
            EXPECT_EQ(SendDlgItemMessage(d, 301, LB_GETCURSEL, 0, 0), LB_ERR);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 303))) << "Delete with nothing selected";
        }
        ASSERT_TRUE(Keys("alt+n"));
        EXPECT_TRUE(PumpDialog(d, [&] { return !win16::test::DialogRunning(d); })) << "Done did not end it";
    }, [&] { SystemCommand(w, IDM_TASKS); }));
}

// The picture a window carries in _NET_WM_ICON (its first size).
QImage WindowPicture(XDisplay &x, xcb_window_t xid) {
    std::vector<uint32_t> longs = x.Longs(xid, x.Atom("_NET_WM_ICON"));
    if (longs.size() < 2 || longs.size() < 2 + size_t(longs[0]) * longs[1]) return QImage();
    QImage img(static_cast<int>(longs[0]), static_cast<int>(longs[1]), QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int col = 0; col < img.width(); ++col)
            img.setPixel(col, y, longs[2 + size_t(y) * longs[0] + size_t(col)]);
    return img;
}

// How far apart two pictures are, compared at the first one's size.
double Distance(const QImage &a, const QImage &resource) {
    QImage b = resource.convertToFormat(QImage::Format_ARGB32).scaled(a.size(), Qt::IgnoreAspectRatio,
                                                                       Qt::SmoothTransformation);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QColor p = QColor::fromRgba(a.pixel(x, y)), q = QColor::fromRgba(b.pixel(x, y));
            sum += std::abs(p.alpha() - q.alpha()) + std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                   std::abs(p.blue() - q.blue());
        }
    return sum / (a.width() * a.height());
}

TEST_F(DialogsWmTest, EveryWindowCarriesItsPictureForPanels) {
    Start("[Options]\nLogging=1\n");
    WriteFile("tikora.log", "Wed Dec 16 08:00:00 2026: hello\r\n");
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    HWND viewer = OpenLogViewer(w);
    ASSERT_TRUE(viewer);
    QImage clock = win16::qt::IconImage(LoadIcon(AppInstance, "icnAppIcon"));
    QImage log = win16::qt::IconImage(LoadIcon(AppInstance, "icnLogIcon"));
    ASSERT_FALSE(clock.isNull() || log.isNull());
    struct Row {
        const char *name;
        QWidget *window;
        const QImage &own, &other;
    };
    const Row rows[] = {
        {"the icon's window", win16::qt::IconWidgetOf(w), clock, log},
        {"the log viewer", win16::qt::WidgetOf(viewer), log, clock},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.window);
        QImage shown;
        ASSERT_TRUE(PumpDialog(nullptr, [&] { return !(shown = WindowPicture(x_, row.window->winId())).isNull(); }))
            << "no _NET_WM_ICON";
        EXPECT_LT(Distance(shown, row.own), Distance(shown, row.other)) << "the other window's picture";
        EXPECT_LT(Distance(shown, row.own), 40.0);
    }
    bool checked = false;
    EXPECT_TRUE(WithDialog([&](HWND d) {
        Managed(d);
        QImage shown = WindowPicture(x_, win16::qt::WidgetOf(d)->winId());
        ASSERT_FALSE(shown.isNull()) << "a dialog shows its program's picture";
        EXPECT_LT(Distance(shown, clock), Distance(shown, log));
        checked = true;
        EndDialog(d, 0);
    }, [&] { SystemCommand(w, IDM_ABOUT); }));
    EXPECT_TRUE(checked);
    DestroyWindow(viewer);
}

TEST_F(DialogsWmTest, EveryTemplateGivesALineOfTextItsEightUnits) {
    Start("");
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    struct Row {
        const char *name;
        UINT command;
        int unitsHigh;  // the template's height in dialog units
    };
    for (Row row : {Row{"About", IDM_ABOUT, 132}, Row{"Options", IDM_OPTIONS, 128}, Row{"Tasks", IDM_TASKS, 124}}) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(WithDialog([&](HWND d) {
            Managed(d);
            QWidget *dialog = win16::qt::WidgetOf(d);
            // One line of the dialog's text, laid out as its static texts are.
            QLabel probe;
            probe.setFont(dialog->font());
            probe.setText(QStringLiteral("<u>T</u>asks and settings"));
            int line = probe.heightForWidth(1000);
            EXPECT_GE(dialog->height() * 8, line * row.unitsHigh) << "a line is taller than 8 units";
            // And every text fits the box its template gives it.
            for (QLabel *label : dialog->findChildren<QLabel *>()) {
                if (label->text().isEmpty()) continue;
                SCOPED_TRACE(label->text().toStdString());
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
                EXPECT_LE(label->mapTo(dialog, QPoint(0, label->height())).y(), dialog->height());
            }
            EndDialog(d, 0);
        }, [&] { SystemCommand(w, row.command); }));
    }
}

// About and the task list have no close box: the manager is asked for none
// (Motif hints without the close function), and a close request that comes
// all the same (another manager's, a compositor's) ends the dialog as its
// default button does.
TEST_F(DialogsWmTest, DialogsWithoutACloseBoxAskForNoneAndEndOnACloseRequest) {
    Start("[Tasks]\nBackup=0xfff,0x01,02:00,00,0,7,0,b.exe\n");
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    constexpr uint32_t kHintsFunctions = 1, kFuncAll = 1, kFuncClose = 32;
    struct Row {
        const char *name;
        UINT command;
    };
    for (Row row : {Row{"About", IDM_ABOUT}, Row{"Tasks", IDM_TASKS}}) {
        SCOPED_TRACE(row.name);
        bool ended = false;
        EXPECT_TRUE(WithDialog([&](HWND d) {
            Managed(d);
            xcb_window_t xid = win16::qt::WidgetOf(d)->winId();
            std::vector<uint32_t> hints = x_.Longs(xid, x_.Atom("_MOTIF_WM_HINTS"));
            ASSERT_GE(hints.size(), 2u) << "no Motif hints";
            EXPECT_TRUE(hints[0] & kHintsFunctions) << "the functions are not given";
            EXPECT_FALSE(hints[1] & (kFuncAll | kFuncClose)) << "closing is offered";

            // openbox keeps its close button whatever the hints say; its
            // close request is WM_DELETE_WINDOW, sent as here.
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = xid;
            ev.type = x_.Atom("WM_PROTOCOLS");
            ev.data.data32[0] = x_.Atom("WM_DELETE_WINDOW");
            ev.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(x_.connection(), 0, xid, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
            xcb_flush(x_.connection());
            ended = PumpDialog(d, [&] { return !win16::test::DialogRunning(d); });
        }, [&] { SystemCommand(w, row.command); }));
        EXPECT_TRUE(ended) << "the close request did not end the dialog";
    }
}

}  // namespace

// Under a manager that draws a title bar, the saved place is where the frame
// goes: the title bar stays on the screen and the viewer reopens where it was.
TEST_F(DialogsWmTest, TheViewerIsPlacedByItsFrame) {
    Start("[Options]\nLogging=1\nWindowPos=10,10,610,210\n");
    WriteFile("tikora.log", "Wed Dec 16 08:00:00 2026: hello\r\n");
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HWND viewer = OpenLogViewer(w);
        ASSERT_TRUE(viewer);
        QWidget *widget = win16::qt::WidgetOf(viewer);
        ASSERT_TRUE(PumpDialog(nullptr, [&] {
            return x_.Managed(widget->winId()).wmState == 1 && widget->frameGeometry() != widget->geometry();
        })) << "the manager never framed the viewer";
        EXPECT_EQ(widget->frameGeometry().topLeft(), QPoint(10, 10)) << "the frame, not the client area, at the place";
        EXPECT_GT(widget->geometry().top(), widget->frameGeometry().top()) << "a title bar above the client area";
        EXPECT_EQ(widget->geometry().size(), QSize(600, 200));
        Shot("viewer.png");
        DestroyWindow(viewer);
        EXPECT_EQ(Option("WindowPos"), "10,10,610,210") << "saved as it was read";
    }
}
