// The About box: only Ok (or Enter) closes it; what it shows.
#include <QLabel>
#include <QWidget>

#include "tikora.h"
#include "fixture.h"
#include "user/qt.h"
#include "win16/testing.h"

namespace {

// Fixture for the About dialog; the main window is brought up before each test, so the dialog
// always has a running program behind it.
class AboutTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Start();
    }
    // RunDialog's return value is captured inside WithDialog and handed back, so each test can
    // check that its way of closing the dialog yields 0, the value Ok gives.
    int Run(const std::function<void(HWND)> &action) {
        int r = 0;
        WithDialog(action, [&] { r = RunDialog("dlgAbout", ABOUTDLGPROC); });
        return r;
    }
};

TEST_F(AboutTest, EscapeLeavesItOpenAndEnterClosesIt) {
    bool openAfterEsc = false;
    int result = Run([&](HWND d) {
        // Focus starts on Ok, which is why a bare Enter later ends the dialog.
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDOK));
        win16::test::PressKey(d, VK_ESCAPE);
        // Taken between the two keys: after Escape the dialog must still be running, and only
        // Enter ends it.
        openAfterEsc = win16::test::DialogRunning(d);
        win16::test::PressKey(d, VK_RETURN);
    });
    EXPECT_TRUE(openAfterEsc);
    EXPECT_EQ(result, 0);
}

TEST_F(AboutTest, ADesktopsCloseRequestEndsItAsOkDoes) {
    // The layer hands the desktop's close button (or Alt+F4) over as the
    // system command Close.
    EXPECT_EQ(Run([](HWND d) { SendMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }), 0);
}

TEST_F(AboutTest, OkClosesIt) {
    EXPECT_EQ(Run([](HWND d) { EXPECT_TRUE(win16::test::ClickDlgItem(d, IDOK)); }), 0);
}

TEST_F(AboutTest, ItNamesProgramAndVersionAndShowsTheIcon) {
    Run([&](HWND d) {
        std::string text = win16::test::DialogText(d);
        // 13 is the length of "About Tikora" (12 characters) plus its newline, so the text must
        // start with exactly that line.
        EXPECT_EQ(text.substr(0, 13), "About Tikora\n");
        EXPECT_NE(text.find("Tikora\nDesktop task scheduler\nVersion 1.0"), std::string::npos) << text;
        QWidget *dialog = win16::qt::WidgetOf(d);
        // The frame must offer no close button; a desktop close request reaches the dialog only as
        // the system command tested above.
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint) << "no close box";
        // The first control is the program's icon, at its own size.
        QWidget *icon = win16::qt::WidgetOf(GetDlgItem(d, -1));
        ASSERT_TRUE(icon);
        QLabel *label = icon->findChild<QLabel *>();
        ASSERT_TRUE(label);
        QImage expected = win16::qt::IconImage(LoadIcon(AppInstance, "icnAppIcon"));
        ASSERT_FALSE(expected.isNull());
        // Both images are converted to ARGB32 so that the comparison is of pixels, not of the
        // format each side happens to hold.
        QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, expected.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(icon->size(), expected.size());
        // Enter ends the dialog so that Run returns once the checks are done.
        win16::test::PressKey(d, VK_RETURN);
    });
}

}  // namespace
