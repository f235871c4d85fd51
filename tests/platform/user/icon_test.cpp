// The main window as a desktop icon: where it is, what it shows, what a
// click, a double click, a menu choice and a file drop do; flashing; message
// boxes answered by the test hook.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <fstream>

#include "fixture.h"
#include "user/qt.h"
#include "win16/dialog.h"
#include "win16/testing.h"

using namespace usertest;

namespace {

class IconTest : public UserTest {
protected:
    // Every test starts from an icon: an overlapped window with the caption the tests check,
    // minimised without activation.
    HWND MakeIcon() {
        HWND w = Make(WS_OVERLAPPEDWINDOW, nullptr, "Tikora");
        ShowWindow(w, SW_SHOWMINNOACTIVE);
        return w;
    }
};

TEST_F(IconTest, ShownAtTheBottomLeftWithTheCaptionAndNoNormalWindow) {
    HWND w = MakeIcon();
    EXPECT_TRUE(IsIconic(w));
    QWidget *icon = win16::qt::IconWidgetOf(w);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_FALSE(win16::qt::WidgetOf(w)->isVisible());
    EXPECT_EQ(icon->windowTitle(), QString("Tikora"));
    // The icon must sit within 40 pixels of the left and bottom edges of the available screen area
    // and be at most 96 pixels wide.
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect at = icon->geometry();
    EXPECT_LT(at.left() - screen.left(), 40);
    EXPECT_LT(screen.bottom() - at.bottom(), 40);
    EXPECT_LE(at.width(), 96);
    // Something is drawn below the image: the caption.
    QImage img = icon->grab().toImage();
    // Counts pixels with a gray level below 100 in rows from 40 down; more than 10 of them means
    // caption text was painted under the image.
    int dark = 0;
    for (int y = 40; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 10);
    // Renaming the window changes the icon's title at once, without running the loop.
    SetWindowText(w, "Renamed");
    EXPECT_EQ(icon->windowTitle(), QString("Renamed"));
}

TEST_F(IconTest, ClickSendsNcButtonDownAndOpensTheSystemMenu) {
    HWND w = MakeIcon();
    // A click delivers exactly one WM_NCLBUTTONDOWN and leaves the system menu open.
    ASSERT_TRUE(win16::test::ClickIcon(w));
    EXPECT_EQ(Of(WM_NCLBUTTONDOWN, w).size(), 1u);
    EXPECT_TRUE(win16::test::SystemMenuShown(w));
    // A grayed item cannot be chosen; Close can, and closes the program's way.
    EXPECT_FALSE(win16::test::ChooseSystemMenuItem(w, SC_SIZE));
    ASSERT_TRUE(win16::test::ChooseSystemMenuItem(w, SC_CLOSE));
    // Choosing Close reaches the window as one WM_SYSCOMMAND with SC_CLOSE and then one WM_CLOSE;
    // RunUntil waits until the window is destroyed.
    EXPECT_TRUE(RunUntil([&] { return !IsWindow(w); }));
    auto sys = Of(WM_SYSCOMMAND, w);
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_EQ(sys[0].wParam, WPARAM(SC_CLOSE));
    EXPECT_EQ(Of(WM_CLOSE, w).size(), 1u);
}

TEST_F(IconTest, ProgramItemsArePostedAsSysCommands) {
    HWND w = MakeIcon();
    HMENU sys = GetSystemMenu(w, FALSE);
    HMENU help = CreatePopupMenu();
    AppendMenu(help, MF_STRING, 117, "&Adding tasks");
    AppendMenu(sys, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
    AppendMenu(sys, MF_STRING | MF_GRAYED, 112, "Purge");
    win16::test::ClickIcon(w);
    EXPECT_FALSE(win16::test::ChooseSystemMenuItem(w, 112));
    // The popup item 117 is chosen through the system menu; the grayed item 112 before it is
    // refused.
    ASSERT_TRUE(win16::test::ChooseSystemMenuItem(w, 117));
    // Program items reach the window as posted WM_SYSCOMMAND messages carrying the item id, so
    // nothing arrives until the loop runs, and the menu is closed afterwards.
    EXPECT_TRUE(Of(WM_SYSCOMMAND, w).empty()) << "posted, not sent";
    ASSERT_TRUE(RunUntil([&] { return !Of(WM_SYSCOMMAND, w).empty(); }));
    EXPECT_EQ(Of(WM_SYSCOMMAND, w)[0].wParam, WPARAM(117));
    EXPECT_FALSE(win16::test::SystemMenuShown(w));
}

TEST_F(IconTest, DoubleClickAsksQueryOpenAndARefusalOpensNothing) {
    HWND w = MakeIcon();
    LRESULT allow = 0;
    // Answers WM_QUERYOPEN with allow and leaves every other message to the default; allow is
    // captured by reference, so setting it later changes the answer.
    handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT *r) {
        if (msg != WM_QUERYOPEN) return false;
        *r = allow;
        return true;
    };
    ASSERT_TRUE(win16::test::DoubleClickIcon(w));
    // With allow at 0, the single WM_QUERYOPEN is refused: the window stays iconic and the icon
    // stays visible.
    EXPECT_EQ(Of(WM_QUERYOPEN, w).size(), 1u);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_TRUE(win16::qt::IconWidgetOf(w)->isVisible());
    allow = 1;
    win16::test::DoubleClickIcon(w);
    // With allow at 1, the icon hides and the normal window shows.
    EXPECT_FALSE(IsIconic(w));
    EXPECT_FALSE(win16::qt::IconWidgetOf(w)->isVisible());
    EXPECT_TRUE(win16::qt::WidgetOf(w)->isVisible());
}

const DLGITEM kOkOnly[] = {{1, DI_DEFPUSHBUTTON, "OK", 10, 10, 40, 14, WS_TABSTOP}};
// A one-button template; BoxProc returns TRUE only for WM_INITDIALOG and handles nothing else, so
// the dialog stays up until EndDialog is called.
const DLGTEMPLATE kBox = {"Box", "Helv", 8, 10, 10, 80, 40, DS_MODALFRAME | WS_POPUP | WS_CAPTION, kOkOnly, 1};
BOOL CALLBACK BoxProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// While a modal dialog is up, even one that leaves the window enabled (a
// box owned by no window), a click on the icon brings that dialog forward
// and opens no menu, as a click on a window a modal dialog disables does.
TEST_F(IconTest, AClickWhileAModalDialogIsUpBringsItForward) {
    RegisterDialogTemplate("dlgBox", &kBox);
    HWND w = MakeIcon();
    HWND other = Make(WS_OVERLAPPEDWINDOW, nullptr, "Other");
    ShowWindow(other, SW_SHOWNORMAL);
    bool checked = false;
    // Runs inside DialogBox's modal loop: it activates the other window first, so the icon click
    // shows up as the activation moving to the dialog.
    win16::test::OnDialogShown([&](HWND dialog) {
        win16::qt::WidgetOf(other)->activateWindow();
        EXPECT_TRUE(RunUntil([&] { return QApplication::activeWindow() == win16::qt::WidgetOf(other); }));
        EXPECT_TRUE(win16::test::ClickIcon(w));
        EXPECT_TRUE(RunUntil([&] { return QApplication::activeWindow() == win16::qt::WidgetOf(dialog); }));
        EXPECT_FALSE(win16::test::SystemMenuShown(w));
        EXPECT_TRUE(Of(WM_NCLBUTTONDOWN, w).empty());
        checked = true;
        // Ending the dialog inside the callback lets DialogBox return; checked then proves the
        // callback ran.
        EndDialog(dialog, IDOK);
    });
    DialogBox(win16::OwnInstance(), "dlgBox", nullptr, BoxProc);
    EXPECT_TRUE(checked);
}

TEST_F(IconTest, FlashingTogglesAndFalseRestores) {
    HWND w = MakeIcon();
    QImage before = win16::qt::IconWidgetOf(w)->grab().toImage();
    EXPECT_FALSE(win16::IsFlashed(w));
    // Each FlashWindow(TRUE) toggles the state (on, off, on), while FlashWindow(FALSE) restores
    // the unflashed state, even when the icon is already unflashed.
    FlashWindow(w, TRUE);
    EXPECT_TRUE(win16::IsFlashed(w));
    EXPECT_NE(win16::qt::IconWidgetOf(w)->grab().toImage(), before) << "the caption is drawn inverted";
    FlashWindow(w, TRUE);
    EXPECT_FALSE(win16::IsFlashed(w));
    FlashWindow(w, TRUE);
    FlashWindow(w, FALSE);
    EXPECT_FALSE(win16::IsFlashed(w));
    FlashWindow(w, FALSE);
    EXPECT_FALSE(win16::IsFlashed(w));
}

// Drops the given URLs on the icon the way Qt delivers an XDND drop.
bool Drop(HWND w, const QList<QUrl> &urls) {
    // The point (36, 20) lies on the icon; the drop is sent only if the drag enter was accepted,
    // which is the order in which Qt delivers them.
    QWidget *icon = win16::qt::IconWidgetOf(w);
    QMimeData data;
    data.setUrls(urls);
    QPointF at(36, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(icon, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(icon, &drop);
    return drop.isAccepted();
}

TEST_F(IconTest, DroppedFilesArriveAsWmDropFilesOnlyWhenAccepted) {
    HWND w = MakeIcon();
    // The second name contains a space, so the test checks that paths arrive as plain local names.
    std::string a = windowsDir + "/report.txt", b = windowsDir + "/two words.sh";
    std::ofstream(a) << "x";
    std::ofstream(b) << "y";
    // The https URL is not a local file and is left out, so two of the three URLs reach the
    // program.
    QList<QUrl> urls{QUrl::fromLocalFile(QString::fromStdString(a)), QUrl("https://example.invalid/x"),
                     QUrl::fromLocalFile(QString::fromStdString(b))};
    EXPECT_FALSE(Drop(w, urls)) << "no DragAcceptFiles yet";
    DragAcceptFiles(w, TRUE);
    ASSERT_TRUE(Drop(w, urls));
    ASSERT_TRUE(RunUntil([&] { return !Of(WM_DROPFILES, w).empty(); }));
    HDROP drop = reinterpret_cast<HDROP>(Of(WM_DROPFILES, w)[0].wParam);
    // Index 0xFFFFFFFF asks for the file count; a null buffer with index 0 asks for that name's
    // length without the terminator.
    ASSERT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    char buf[512];
    EXPECT_EQ(DragQueryFile(drop, 0, nullptr, 0), UINT(a.size()));
    DragQueryFile(drop, 0, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), a);
    DragQueryFile(drop, 1, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), b);
    char small[4];
    // A 4-byte buffer holds 3 characters plus the terminator, and the call returns the 3 copied.
    EXPECT_EQ(DragQueryFile(drop, 1, small, sizeof small), 3u);
    DragFinish(drop);
    // After DragFinish the handle reports no files.
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 0u);
    // With acceptance switched off, the drag is refused again.
    DragAcceptFiles(w, FALSE);
    EXPECT_FALSE(Drop(w, urls));
}

TEST_F(IconTest, MessageBoxHookAnswersAndSeesTheBox) {
    struct Box {
        HWND owner;
        std::string text, caption;
        UINT style;
    };
    std::vector<Box> boxes;
    // Takes the place of the real box: it records each call and answers IDNO when the low four
    // style bits are MB_YESNO, and IDOK otherwise.
    win16::SetMessageBoxHook([&](HWND o, const std::string &t, const std::string &c, UINT s) {
        boxes.push_back({o, t, c, s});
        return (s & 0x0F) == MB_YESNO ? IDNO : IDOK;
    });
    HWND w = MakeIcon();
    // A box with no owner still goes through the hook and is recorded with a null owner and its
    // style unchanged.
    EXPECT_EQ(MessageBox(nullptr, "You can only run one Tikora at a time.", "Tikora", MB_ICONHAND), IDOK);
    EXPECT_EQ(MessageBox(w, "Sure?", "Tikora", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, "You can only run one Tikora at a time.");
    EXPECT_EQ(boxes[0].style, UINT(MB_ICONHAND));
    EXPECT_EQ(boxes[1].owner, w);
    EXPECT_EQ(boxes[1].caption, "Tikora");
    // MessageBeep only raises a counter, so the test compares against the count taken just before
    // the beep.
    int beeps = win16::BeepCount();
    MessageBeep(0);
    EXPECT_EQ(win16::BeepCount(), beeps + 1);
}

TEST_F(IconTest, IconsOfLoadIconAreDrawnAndUnknownDataIsRefused) {
    // Builds the text of a 2x2 XPM image, red at the top left and blue on the other diagonal, as
    // the icon data.
    static const char *xpm[] = {"2 2 2 1", ". c #FF0000", "# c #0000FF", ".#", "#."};
    std::string data = "/* XPM */\nstatic char *x[] = {\n";
    for (const char *line : xpm) data += std::string("\"") + line + "\",\n";
    data += "};\n";
    win16::RegisterIconResource("icnTest", reinterpret_cast<const unsigned char *>(data.data()), data.size());
    // The name differs in case from the registered one and is still found.
    HICON icon = LoadIcon(win16::OwnInstance(), "ICNTEST");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(win16::qt::IconImage(icon).size(), QSize(2, 2));
    EXPECT_EQ(QColor(win16::qt::IconImage(icon).pixel(0, 0)), QColor(Qt::red));
    testing::internal::CaptureStderr();
    // Data that is not a readable image logs a message naming the resource to stderr, and LoadIcon
    // then returns null.
    win16::RegisterIconResource("icnBad", reinterpret_cast<const unsigned char *>("junk"), 4);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("icnBad"), std::string::npos);
    EXPECT_EQ(LoadIcon(win16::OwnInstance(), "icnBad"), nullptr);
    // A stock icon loads with a null instance.
    EXPECT_NE(LoadIcon(nullptr, IDI_APPLICATION), nullptr);
}

TEST_F(IconTest, WaitCursorIsAnOverrideUntilTheArrowComesBack) {
    HCURSOR wait = LoadCursor(nullptr, IDC_WAIT), arrow = LoadCursor(nullptr, IDC_ARROW);
    ASSERT_NE(wait, nullptr);
    ASSERT_NE(arrow, wait);
    // The wait cursor becomes a Qt override cursor; setting the arrow returns the previous cursor
    // and removes the override.
    SetCursor(wait);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
