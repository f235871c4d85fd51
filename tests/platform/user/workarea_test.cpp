// The desktop icon on a real X server whose work area (_NET_WORKAREA on the
// root window, which a panel's window manager sets) shrinks after the icon
// was placed, as when a bottom panel starts after the program.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "fixture.h"
#include "user/qt.h"

using namespace usertest;

namespace {

class WorkAreaTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        if (!getenv("DISPLAY") || getenv("QT_QPA_PLATFORM")) GTEST_SKIP() << "needs the X server of with-xvfb.sh";
    }
    void TearDown() override {
        std::system("xprop -root -remove _NET_WORKAREA");
        UserTest::TearDown();
    }
    // What a window manager publishes for one desktop: x, y, width, height.
    static bool SetWorkArea(const QRect &r) {
        const std::string command = "xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '" +
                                    std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " +
                                    std::to_string(r.width()) + ", " + std::to_string(r.height()) + "'";
        return std::system(command.c_str()) == 0;
    }
};

TEST_F(WorkAreaTest, IconMovesInsideWhenTheWorkAreaShrinks) {
    HWND w = Make(WS_OVERLAPPEDWINDOW, nullptr, "Tikora");
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    QWidget *icon = win16::qt::IconWidgetOf(w);
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(RunUntil([&] { return icon->isVisible(); }));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect placed = icon->geometry();
    ASSERT_TRUE(screen.contains(placed));

    // A 60-pixel panel along the bottom, starting later.
    const QRect area(screen.x(), screen.y(), screen.width(), screen.height() - 60);
    ASSERT_TRUE(SetWorkArea(area));
    EXPECT_TRUE(RunUntil([&] { return area.contains(icon->geometry()); }, 10000))
        << "icon at y " << icon->geometry().top() << "-" << icon->geometry().bottom() << ", work area ends at "
        << area.bottom();
    EXPECT_EQ(icon->geometry().left(), placed.left());

    // And a panel along the left as well.
    const QRect narrower = area.adjusted(100, 0, 0, 0);
    ASSERT_TRUE(SetWorkArea(narrower));
    EXPECT_TRUE(RunUntil([&] { return narrower.contains(icon->geometry()); }, 10000))
        << "icon at x " << icon->geometry().left() << ", work area begins at " << narrower.left();
}

}  // namespace
