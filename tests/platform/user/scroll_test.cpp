// Standard scroll bars: range and position kept by the program, the bar
// shown only while its range is not empty, and what the user does on a bar
// arriving as WM_VSCROLL / WM_HSCROLL with the classic codes.
#include <QAbstractSlider>
#include <QScrollBar>
#include <QWidget>

#include "fixture.h"
#include "user/qt.h"

using namespace usertest;

namespace {

class ScrollTest : public UserTest {
protected:
    // Returns the first Qt scroll bar of the given orientation among all descendants of the
    // window's widget, or null when there is no widget or no such bar.
    QScrollBar *BarOf(HWND w, Qt::Orientation o) {
        QWidget *widget = win16::qt::WidgetOf(w);
        if (!widget) return nullptr;
        for (QScrollBar *b : widget->findChildren<QScrollBar *>())
            if (b->orientation() == o) return b;
        return nullptr;
    }
    // Gives the windows both standard bars, so each test can use SB_VERT and SB_HORZ.
    static constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL;
};

TEST_F(ScrollTest, PositionStaysInsideTheRangeTheProgramSets) {
    HWND w = Make(kStyle);
    ASSERT_TRUE(w);
    EXPECT_TRUE(SetScrollRange(w, SB_VERT, 0, 32, FALSE));
    int min = -1, max = -1;
    EXPECT_TRUE(GetScrollRange(w, SB_VERT, &min, &max));
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 32);

    struct Row {
        const char *name;
        int set;       // asked for
        int previous;  // SetScrollPos's answer
        int now;       // GetScrollPos afterwards
    } rows[] = {
        {"inside", 10, 0, 10},
        {"past the end is held at the end", 40, 10, 32},
        {"before the start is held at the start", -3, 32, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // SetScrollPos returns the previous position and clamps the new one to the range: with
        // 0..32, 40 becomes 32 and -3 becomes 0.
        EXPECT_EQ(SetScrollPos(w, SB_VERT, row.set, TRUE), row.previous);
        EXPECT_EQ(GetScrollPos(w, SB_VERT), row.now);
    }
    SetScrollPos(w, SB_VERT, 30, TRUE);
    // Position 30 is pulled to 12 when the range shrinks to 0..12.
    SetScrollRange(w, SB_VERT, 0, 12, FALSE);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 12) << "a shrinking range pulls the position in";
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 0) << "the bars are separate";
}

TEST_F(ScrollTest, BarIsShownBesideTheClientAreaOnlyWhileItsRangeIsNotEmpty) {
    HWND w = Make(kStyle);
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOWNORMAL);
    MoveWindow(w, 10, 10, 300, 200, TRUE);
    SetScrollRange(w, SB_VERT, 0, 5, FALSE);
    // 0..0 is an empty range, so the horizontal bar starts hidden.
    SetScrollRange(w, SB_HORZ, 0, 0, FALSE);
    QScrollBar *vert = BarOf(w, Qt::Vertical);
    QScrollBar *horz = BarOf(w, Qt::Horizontal);
    ASSERT_TRUE(vert);
    ASSERT_TRUE(horz);
    EXPECT_FALSE(vert->isHidden());
    EXPECT_TRUE(horz->isHidden()) << "an empty range hides the bar";
    QWidget *widget = win16::qt::WidgetOf(w);
    // With only the vertical bar shown, it runs the full height of the widget along the right
    // edge.
    EXPECT_EQ(vert->geometry().right(), widget->width() - 1) << "along the right edge";
    EXPECT_EQ(vert->geometry().height(), widget->height());

    SetScrollRange(w, SB_HORZ, 0, 7, FALSE);
    EXPECT_FALSE(horz->isHidden());
    EXPECT_EQ(horz->geometry().bottom(), widget->height() - 1) << "along the bottom edge";
    // Showing the horizontal bar shortens the vertical one, so the two do not share the corner.
    EXPECT_LT(vert->geometry().height(), widget->height()) << "the bars do not overlap";

    // A range whose minimum equals its maximum, here 3..3, is empty too and hides the bar.
    SetScrollRange(w, SB_VERT, 3, 3, FALSE);
    EXPECT_TRUE(vert->isHidden());
}

TEST_F(ScrollTest, UserActionsArriveAsClassicCodesAndTheProgramMovesTheThumb) {
    HWND w = Make(kStyle);
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOWNORMAL);
    SetScrollRange(w, SB_VERT, 0, 20, FALSE);
    SetScrollPos(w, SB_VERT, 10, TRUE);
    SetScrollRange(w, SB_HORZ, 0, 20, FALSE);
    QScrollBar *vert = BarOf(w, Qt::Vertical);
    QScrollBar *horz = BarOf(w, Qt::Horizontal);
    ASSERT_TRUE(vert && horz);

    struct Row {
        const char *name;
        QAbstractSlider::SliderAction action;
        WPARAM code;
    } rows[] = {
        {"arrow up", QAbstractSlider::SliderSingleStepSub, SB_LINEUP},
        {"arrow down", QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN},
        {"page up", QAbstractSlider::SliderPageStepSub, SB_PAGEUP},
        {"page down", QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},
        {"to the top", QAbstractSlider::SliderToMinimum, SB_TOP},
        {"to the bottom", QAbstractSlider::SliderToMaximum, SB_BOTTOM},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        received.clear();
        // Each action gives exactly two WM_VSCROLL messages, the action's code and then
        // SB_ENDSCROLL; with no handler moving the bar, the position stays 10 and the Qt thumb is
        // put back there.
        vert->triggerAction(row.action);
        auto got = Of(WM_VSCROLL, w);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].wParam, row.code);
        EXPECT_EQ(got[1].wParam, WPARAM(SB_ENDSCROLL));
        EXPECT_TRUE(Of(WM_HSCROLL, w).empty());
        EXPECT_EQ(GetScrollPos(w, SB_VERT), 10) << "the window did not move it";
        EXPECT_EQ(vert->value(), 10) << "so the thumb stays";
    }

    // A drag reports each thumb position, then where it was let go.
    received.clear();
    // Pressing, moving to 7 and then 9, and releasing gives two SB_THUMBTRACK messages with the
    // position in LOWORD(lParam), one SB_THUMBPOSITION at 9, and SB_ENDSCROLL; the program never
    // set the horizontal position, so the thumb snaps back to 0.
    horz->setSliderDown(true);
    horz->setSliderPosition(7);
    horz->setSliderPosition(9);
    horz->setSliderDown(false);
    auto got = Of(WM_HSCROLL, w);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].wParam, WPARAM(SB_THUMBTRACK));
    EXPECT_EQ(LOWORD(got[0].lParam), 7);
    EXPECT_EQ(got[1].wParam, WPARAM(SB_THUMBTRACK));
    EXPECT_EQ(LOWORD(got[1].lParam), 9);
    EXPECT_EQ(got[2].wParam, WPARAM(SB_THUMBPOSITION));
    EXPECT_EQ(LOWORD(got[2].lParam), 9);
    EXPECT_EQ(got[3].wParam, WPARAM(SB_ENDSCROLL));
    EXPECT_EQ(horz->value(), 0) << "let go, the thumb returns where the program keeps it";

    // A window that follows its bar.
    handler = [](HWND hw, UINT msg, WPARAM code, LPARAM, LRESULT *r) {
        if (msg != WM_VSCROLL) return false;
        if (code == SB_LINEDOWN) SetScrollPos(hw, SB_VERT, GetScrollPos(hw, SB_VERT) + 1, TRUE);
        *r = 0;
        return true;
    };
    vert->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 11);
    EXPECT_EQ(vert->value(), 11);
}

TEST_F(ScrollTest, ScrollWindowRepaintsTheClientAreaAndControlBarsAreRefused) {
    HWND w = Make(kStyle);
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOWNORMAL);
    // Lets the window settle for 50 ms so its first paint is cleared; the WM_PAINT awaited
    // afterwards comes from ScrollWindow.
    RunUntil([] { return false; }, 50);
    received.clear();
    ScrollWindow(w, 0, -16, nullptr, nullptr);
    EXPECT_TRUE(RunUntil([&] { return !Of(WM_PAINT, w).empty(); }));

    // Control bars are refused: setting and getting the range fail, and the position reads 0; an
    // unknown window is refused the same way.
    EXPECT_FALSE(SetScrollRange(w, SB_CTL, 0, 5, FALSE));
    int min = 1, max = 1;
    EXPECT_FALSE(GetScrollRange(w, SB_CTL, &min, &max));
    EXPECT_EQ(GetScrollPos(w, SB_CTL), 0);
    EXPECT_FALSE(SetScrollRange(reinterpret_cast<HWND>(0x1234), SB_VERT, 0, 5, FALSE)) << "no such window";
}

}  // namespace
