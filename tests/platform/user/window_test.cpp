// Classes and windows: creation (and its refusal), destruction of owned
// windows, the default procedure, showing, text and instances.
#include <QApplication>
#include <QWidget>

#include "fixture.h"
#include "turkishlocale.h"
#include "user/qt.h"

using namespace usertest;

namespace {

class WindowTest : public UserTest {};

// Hands every message to DefWindowProc, giving the class no behaviour of its own.
LRESULT Quiet(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

TEST_F(WindowTest, ClassNamesIgnoreCaseAndRegisteringTwiceFailsHarmlessly) {
    WNDCLASS wc{};
    wc.lpfnWndProc = Quiet;
    wc.lpszClassName = "QuietClass";
    EXPECT_NE(RegisterClass(&wc), 0u);
    wc.lpszClassName = "QUIETCLASS";
    // Returns 0 because the name differs only in case from the class already registered.
    EXPECT_EQ(RegisterClass(&wc), 0u);
    HWND w = CreateWindow("quietclass", "x", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    // An unregistered class makes creation return null.
    EXPECT_EQ(CreateWindow("NoSuchClass", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowTest, ClassNamesIgnoreCaseWhateverTheLocale) {
    // In a Turkish locale, lower-case i does not map to upper-case I, so the class name is chosen
    // to contain both letters in both cases.
    testsupport::TurkishLocale turkish(TIKORA_BINARY_DIR);
    ASSERT_EQ(turkish.error(), "");
    WNDCLASS wc{};
    wc.lpfnWndProc = Quiet;
    wc.lpszClassName = "InfoWindowII";
    EXPECT_NE(RegisterClass(&wc), 0u);
    wc.lpszClassName = "INFOWINDOWII";
    EXPECT_EQ(RegisterClass(&wc), 0u) << "the same class";
    EXPECT_NE(CreateWindow("infowindowii", "x", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

TEST_F(WindowTest, CreateSendsWmCreateInsideWithTheCreationData) {
    int data = 5;
    const CREATESTRUCT *seen = nullptr;
    int seenData = 0;
    std::string seenCaption;
    // The CREATESTRUCT is read while inside WM_CREATE, and its contents are copied out there.
    handler = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT *) {
        if (msg == WM_CREATE) {
            seen = reinterpret_cast<const CREATESTRUCT *>(lp);
            seenData = *static_cast<int *>(seen->lpCreateParams);
            seenCaption = seen->lpszName;
        }
        return false;
    };
    // &data travels to the handler as lpCreateParams.
    HWND w = CreateWindow("Recorder", "Tikora", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, nullptr, nullptr, win16::OwnInstance(), &data);
    ASSERT_NE(w, nullptr);
    // This check runs right after creation returns, so WM_CREATE was delivered during
    // CreateWindow, and only once.
    ASSERT_EQ(Of(WM_CREATE).size(), 1u);
    EXPECT_EQ(Of(WM_CREATE)[0].window, w);
    EXPECT_EQ(seenData, 5);
    EXPECT_EQ(seenCaption, "Tikora");
}

TEST_F(WindowTest, RefusingWmCreateMakesCreateWindowFail) {
    // Answering -1 to WM_CREATE refuses the window.
    handler = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT *r) {
        if (msg != WM_CREATE) return false;
        *r = -1;
        return true;
    };
    EXPECT_EQ(Make(), nullptr);
    ASSERT_EQ(Of(WM_CREATE).size(), 1u);
    // CreateWindow returned null, so the handle is taken from the recorded WM_CREATE.
    HWND refused = Of(WM_CREATE)[0].window;
    EXPECT_FALSE(IsWindow(refused));
    // Even the refused window receives exactly one WM_DESTROY.
    EXPECT_EQ(Of(WM_DESTROY, refused).size(), 1u);
}

TEST_F(WindowTest, DestroyingAWindowDestroysItsOwnedWindowsFirst) {
    HWND main = Make();
    HWND viewer = Make(WS_POPUP | WS_CAPTION, main, "Viewer");
    HWND info = Make(WS_POPUP | WS_CAPTION, main, "Info");
    HWND other = Make(WS_OVERLAPPEDWINDOW, nullptr, "Other");
    // For an owned popup, GetParent answers the owner.
    EXPECT_EQ(GetParent(viewer), main);
    received.clear();
    ASSERT_TRUE(DestroyWindow(main));
    std::vector<HWND> order;
    for (const Received &r : Of(WM_DESTROY)) order.push_back(r.window);
    // Owned windows are destroyed first, in creation order, then their owner; the unowned window
    // is left alone.
    EXPECT_EQ(order, (std::vector<HWND>{viewer, info, main}));
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(viewer));
    EXPECT_TRUE(IsWindow(other));
    // A handle that is already destroyed makes DestroyWindow fail.
    EXPECT_FALSE(DestroyWindow(main));
}

TEST_F(WindowTest, TimersAndPostedMessagesDieWithTheWindow) {
    HWND w = Make();
    SetTimer(w, 1, 5, nullptr);
    PostMessage(w, WM_USER, 0, 0);
    DestroyWindow(w);
    // 100 ms covers many 5 ms timer periods, so any timer that survived would show up.
    RunUntil([] { return false; }, 100);
    EXPECT_TRUE(Of(WM_TIMER).empty());
    EXPECT_TRUE(Of(WM_USER).empty());
}

struct DefaultCase {
    const char *name;   // row name
    UINT message;       // what is sent to the default procedure
    WPARAM wParam;      // its first parameter
    LRESULT answer;     // what DefWindowProc answers
    bool destroys;      // the window is gone afterwards
};

class DefaultProcTest : public UserTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultProcTest, Answers) {
    const DefaultCase &c = GetParam();
    HWND w = Make();
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    received.clear();
    // For the destroying rows the expected answer is 0; the two query rows expect 1, meaning the
    // action is allowed.
    EXPECT_EQ(DefWindowProc(w, c.message, c.wParam, 0), c.answer);
    EXPECT_EQ(IsWindow(w) == FALSE, c.destroys);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DefaultProcTest,
    ::testing::Values(DefaultCase{"CloseDestroys", WM_CLOSE, 0, 0, true},
                      DefaultCase{"SysCommandCloseCloses", WM_SYSCOMMAND, SC_CLOSE, 0, true},
                      DefaultCase{"QueryOpenAllows", WM_QUERYOPEN, 0, 1, false},
                      DefaultCase{"QueryEndSessionAllows", WM_QUERYENDSESSION, 0, 1, false},
                      DefaultCase{"TimerIsIgnored", WM_TIMER, 1, 0, false},
                      DefaultCase{"UserMessageIsIgnored", WM_USER + 3, 0, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowTest, SysCommandCloseGoesThroughWmClose) {
    HWND w = Make();
    SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(Of(WM_CLOSE, w).size(), 1u);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, RestoreAsksQueryOpenAndStaysAnIconWhenRefused) {
    HWND w = Make();
    // allow is captured by reference, so setting it to 1 later changes the answer the handler
    // gives.
    LRESULT allow = 0;
    handler = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT *r) {
        if (msg != WM_QUERYOPEN) return false;
        *r = allow;
        return true;
    };
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(IsIconic(w));
    SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(Of(WM_QUERYOPEN, w).size(), 1u);
    // The refused restore leaves the window iconic with its widget hidden.
    EXPECT_TRUE(IsIconic(w));
    EXPECT_FALSE(win16::qt::WidgetOf(w)->isVisible());
    allow = 1;
    // With allow set to 1, the maximize takes the window out of its icon.
    SendMessage(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_TRUE(win16::qt::WidgetOf(w)->isVisible());
}

TEST_F(WindowTest, TextInstanceAndGeometry) {
    HWND w = CreateWindow("Recorder", "Tikora", WS_POPUP, 10, 20, 200, 100, nullptr, nullptr,
                          reinterpret_cast<HINSTANCE>(0x1234), nullptr);
    char buf[5];
    // A 5-byte buffer holds 4 characters and a terminator, so "Tikora" is cut to "Tiko" and the
    // call returns 4.
    EXPECT_EQ(GetWindowText(w, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "Tiko");
    SetWindowText(w, "Log");
    char full[32];
    GetWindowText(w, full, sizeof full);
    EXPECT_STREQ(full, "Log");
    EXPECT_EQ(Of(WM_SETTEXT, w).size(), 1u);
    // The instance given to CreateWindow comes back unchanged.
    EXPECT_EQ(GetWindowWord(w, GWW_HINSTANCE), UINT_PTR(0x1234));
    RECT r;
    ASSERT_TRUE(GetClientRect(w, &r));
    // For this WS_POPUP window, the client rectangle matches the 200x100 size given at creation.
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 100);
    MoveWindow(w, 0, 0, 300, 150, TRUE);
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 300);
}

TEST_F(WindowTest, PaintComesWhenTheQueueIsEmptyAndUpdateWindowSendsItAtOnce) {
    HWND w = Make();
    ShowWindow(w, SW_SHOWNORMAL);
    RunUntil([&] { return !Of(WM_PAINT, w).empty(); });
    received.clear();
    InvalidateRect(w, nullptr, TRUE);
    // The WM_USER message is posted after the invalidation but still arrives first, because paint
    // is only produced once the queue is empty.
    PostMessage(w, WM_USER, 0, 0);
    RunUntil([&] { return !Of(WM_PAINT, w).empty(); });
    ASSERT_FALSE(Of(WM_USER).empty());
    // The posted message came first, and one paint covered the invalidation.
    EXPECT_EQ(received.front().message, UINT(WM_USER));
    received.clear();
    InvalidateRect(w, nullptr, TRUE);
    // UpdateWindow paints at once, without a message loop; the second call finds nothing invalid.
    UpdateWindow(w);
    EXPECT_EQ(Of(WM_PAINT, w).size(), 1u);
    UpdateWindow(w);
    EXPECT_EQ(Of(WM_PAINT, w).size(), 1u) << "a valid window is not painted again";
}

TEST_F(WindowTest, ActiveWindowIsOwnOrNull) {
    HWND w = Make();
    ShowWindow(w, SW_SHOWNORMAL);
    QWidget *widget = win16::qt::WidgetOf(w);
    widget->activateWindow();
    // The window is activated both on its widget and through QApplication, so Qt reports it as
    // active.
    QApplication::setActiveWindow(widget);
    EXPECT_EQ(GetActiveWindow(), w);
    DestroyWindow(w);
    // Lets Qt process the destruction before the active window is read again.
    QApplication::processEvents();
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

}  // namespace
