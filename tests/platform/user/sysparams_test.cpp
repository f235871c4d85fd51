// SystemParametersInfo's wallpaper on a private Xvfb (read back through the
// test's own X connection), and ExitWindows with windows that agree, refuse,
// and a restart command that really runs.
#include <QColor>
#include <QImage>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "win16/kernel.h"
#include "win16/testing.h"

namespace {

using usertest::handler;
using usertest::Received;
using usertest::RunUntil;

class SysParams : public usertest::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        // xcb_connect with a null display name reads DISPLAY from the environment; the screen
        // number it fills in is not used below.
        int screen = 0;
        x_ = xcb_connect(nullptr, &screen);
        // xcb_connect returns a connection object even when it fails, so x_ is set either way and
        // TearDown still disconnects it after this assertion stops SetUp.
        ASSERT_EQ(xcb_connection_has_error(x_), 0) << "the test needs its X display";
        // The root is taken from the first screen listed in the setup.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
    }
    void TearDown() override {
        if (x_) xcb_disconnect(x_);
        UserTest::TearDown();
    }

    // windowsDir is where SaveTile puts its pictures, so a bare file name given to
    // SystemParametersInfo is expected to resolve there.
    std::string Path(const std::string &name) const { return windowsDir + "/" + name; }
    // A missing file reads as an empty string, because nothing can be copied out of an unopened
    // buffer.
    std::string Read(const std::string &name) const {
        std::ifstream in(Path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The root repainted from its background: one 0xRRGGBB per pixel, rows
    // of width pixels (the Xvfb of the tests is 24-bit TrueColor).
    std::vector<uint32_t> Root(int *width, int *height) {
        // A width and height of 0 make the clear reach the window's right and bottom edges, so the
        // whole root is repainted from its current background before it is read.
        xcb_clear_area(x_, 0, root_, 0, 0, 0, 0);
        // With no geometry reply both sizes become 0, and the image request then asks for an empty
        // area.
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(x_, xcb_get_geometry(x_, root_), nullptr);
        *width = g ? g->width : 0;
        *height = g ? g->height : 0;
        std::free(g);
        std::vector<uint32_t> out;
        // The all-ones plane mask asks for every bit plane, in Z_PIXMAP (packed pixel) layout.
        xcb_get_image_reply_t *r = xcb_get_image_reply(
            x_, xcb_get_image(x_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, uint16_t(*width), uint16_t(*height), ~0u),
            nullptr);
        // Each 24-bit pixel arrives padded to 4 bytes; for example, 640x480 gives 1228800 bytes.
        // Any other length, or no reply at all, leaves the result empty, and callers catch that
        // through its size.
        if (r && xcb_get_image_data_length(r) == *width * *height * 4) {
            out.resize(size_t(*width) * size_t(*height));
            std::memcpy(out.data(), xcb_get_image_data(r), out.size() * 4);
            // Dropping the padding byte leaves 0xRRGGBB, which is directly comparable with
            // QImage::pixel masked the same way.
            for (uint32_t &p : out) p &= 0xffffff;
        }
        std::free(r);
        return out;
    }
    // A small picture with six distinct colours, saved where a bare name is found.
    QImage SaveTile(const std::string &name) {
        QImage tile(3, 2, QImage::Format_RGB32);
        const QRgb colours[] = {0x102030, 0xff0000, 0x00ff00, 0x0000ff, 0xfedcba, 0x7f7f01};
        // Pixel i goes to column i%3 and row i/3, so i=4 lands at (1,1) with 0xfedcba.
        for (int i = 0; i < 6; ++i) tile.setPixel(i % 3, i / 3, colours[i]);
        // This is EXPECT, not ASSERT, so the caller still gets the tile when the save fails and
        // reports its own mismatch.
        EXPECT_TRUE(tile.save(QString::fromStdString(Path(name)), "PNG"));
        return tile;
    }
    // Turns each WM_WININICHANGE that w received into its section string; a null lParam becomes
    // "(null)" so it still compares as a string.
    std::vector<std::string> WinIniChanges(HWND w) const {
        std::vector<std::string> out;
        for (const Received &r : Of(WM_WININICHANGE, w))
            out.push_back(r.lParam ? reinterpret_cast<const char *>(r.lParam) : "(null)");
        return out;
    }

    // This connection is independent of the code under test, so what it reads is what the X server
    // really shows.
    xcb_connection_t *x_ = nullptr;  // the test's own connection
    xcb_window_t root_ = 0;          // its root window
};

// ------------------------------------------------------------ wallpaper --

struct Delivery {
    const char *name;  // the row's name
    UINT winIni;       // SPIF_* flags given
};

class WallpaperDelivery : public SysParams, public ::testing::WithParamInterface<Delivery> {};

TEST_P(WallpaperDelivery, BareNameTilesTheRootAndFlagsDecideWhoHears) {
    const UINT flags = GetParam().winIni;
    QImage tile = SaveTile("tile.png");
    // The window exists before the call so that it can be one of the recipients of the notice.
    HWND w = Make();
    ASSERT_TRUE(SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char *>("tile.png"), flags));

    int width = 0, height = 0;
    std::vector<uint32_t> root = Root(&width, &height);
    // An empty read fails here, instead of counting every pixel as wrong.
    ASSERT_EQ(root.size(), size_t(width) * size_t(height));
    size_t wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (root[size_t(y) * width + x] != (tile.pixel(x % 3, y % 2) & 0xffffff)) ++wrong;
    EXPECT_EQ(wrong, 0u) << "pixels that do not follow the tiled image";

    char stored[256] = "";
    GetProfileString("desktop", "Wallpaper", "", stored, sizeof stored);
    // Only SPIF_UPDATEINIFILE stores the name, so the "Announced" row expects an empty value even
    // though it sends a notice.
    EXPECT_EQ(std::string(stored), (flags & SPIF_UPDATEINIFILE) ? "tile.png" : "");
    // No message loop runs between the call and this check, so the notice has to reach the window
    // while SystemParametersInfo is still running.
    EXPECT_EQ(WinIniChanges(w), (flags & SPIF_SENDWININICHANGE) ? std::vector<std::string>{"desktop"}
                                                                 : std::vector<std::string>{});
}

// The third argument builds each test's name from the row's name field.
INSTANTIATE_TEST_SUITE_P(Rows, WallpaperDelivery,
                         ::testing::Values(Delivery{"Quietly", 0},
                                           Delivery{"Announced", SPIF_SENDWININICHANGE},
                                           Delivery{"StoredAndAnnounced",
                                                    SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE}),
                         [](const auto &info) { return std::string(info.param.name); });

struct Refusal {
    const char *name;  // the row's name
    UINT action;       // SPI_* asked for
    const char *file;  // what pvParam names (null: nothing)
    bool display;      // the X display can be reached
};

class WallpaperRefusal : public SysParams, public ::testing::WithParamInterface<Refusal> {};

TEST_P(WallpaperRefusal, AnswersFalseAndChangesNothing) {
    const Refusal &row = GetParam();
    SaveTile("tile.png");
    // A known wallpaper is set first with flags 0, so the root has a state to compare against and
    // the profile stays empty.
    ASSERT_TRUE(SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char *>("tile.png"), 0));
    int width = 0, height = 0;
    std::vector<uint32_t> before = Root(&width, &height);
    // Text saved under a picture's name, for the NotAnImage row.
    std::ofstream(Path("notes.bmp")) << "this is text, not a picture\n";
    HWND w = Make();

    std::string display = std::getenv("DISPLAY");
    // Only the NoDisplay row hides the display; DISPLAY is restored before any expectation, so a
    // failure cannot leave it unset for later tests.
    if (!row.display) unsetenv("DISPLAY");
    BOOL answered = SystemParametersInfo(row.action, 0, const_cast<char *>(row.file),
                                         SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE);
    setenv("DISPLAY", display.c_str(), 1);

    EXPECT_FALSE(answered);
    EXPECT_TRUE(WinIniChanges(w).empty());
    char stored[256] = "";
    // A return of 0 copied characters means nothing was stored, since the earlier call used flags
    // 0.
    EXPECT_EQ(GetProfileString("desktop", "Wallpaper", "", stored, sizeof stored), 0);
    // Root repaints from the background first, so a background changed without a repaint still
    // shows up here.
    EXPECT_EQ(Root(&width, &height), before);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WallpaperRefusal,
    ::testing::Values(Refusal{"MissingFile", SPI_SETDESKWALLPAPER, "nowhere.bmp", true},
                      Refusal{"NotAnImage", SPI_SETDESKWALLPAPER, "notes.bmp", true},
                      Refusal{"NoName", SPI_SETDESKWALLPAPER, nullptr, true},
                      Refusal{"NoDisplay", SPI_SETDESKWALLPAPER, "tile.png", false},
                      Refusal{"OtherSetting", 21, "tile.png", true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------- ExitWindows --

// No X needed: only the process's own windows and a started program.
class Restart : public usertest::UserTest {
protected:
    std::string Path(const std::string &name) const { return windowsDir + "/" + name; }
    std::string Read(const std::string &name) const {
        std::ifstream in(Path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void SetRestart(const std::string &command) {
        ASSERT_TRUE(WriteProfileString("windows", "restart", command.c_str()));
    }
    std::string Marker() const { return Path("restarted.txt"); }
    // With windowsDir /w this yields sh -c "echo restarted > '/w/restarted.txt'", so the file
    // appears only if the command really ran.
    std::string MarkerCommand() const { return "sh -c \"echo restarted > '" + Marker() + "'\""; }
    // Collects the wParam of each WM_ENDSESSION that w received: TRUE when the session ends, FALSE
    // when it goes on.
    std::vector<WPARAM> EndSessions(HWND w) const {
        std::vector<WPARAM> out;
        for (const Received &r : Of(WM_ENDSESSION, w)) out.push_back(r.wParam);
        return out;
    }
};

TEST_F(Restart, WindowThatRefusesKeepsEveryWindowAndNothingRuns) {
    SetRestart(MarkerCommand());
    HWND agrees = Make(), refuses = Make();
    // Only the refusing window answers 0 to WM_QUERYENDSESSION; for every other window and message
    // the lambda returns false.
    handler = [refuses](HWND w, UINT msg, WPARAM, LPARAM, LRESULT *answer) {
        if (w != refuses || msg != WM_QUERYENDSESSION) return false;
        *answer = 0;
        return true;
    };
    EXPECT_FALSE(ExitWindows(EW_RESTARTWINDOWS, 0));
    // Runs the loop for 300 ms so that a command started by mistake has time to write its marker.
    RunUntil([] { return false; }, 300);
    EXPECT_TRUE(IsWindow(agrees));
    EXPECT_TRUE(IsWindow(refuses));
    // The window that agreed is still told that the session goes on.
    EXPECT_EQ(EndSessions(agrees), std::vector<WPARAM>{FALSE});
    EXPECT_EQ(EndSessions(refuses), std::vector<WPARAM>{FALSE});
    EXPECT_FALSE(std::ifstream(Marker()).good());
}

TEST_F(Restart, NoRestartCommandIsARefusal) {
    HWND w = Make();
    EXPECT_FALSE(ExitWindows(EW_RESTARTWINDOWS, 0));
    EXPECT_TRUE(IsWindow(w));
    // With no restart command set, the window is still asked once, then told that the session
    // continues.
    EXPECT_EQ(Of(WM_QUERYENDSESSION, w).size(), 1u);
    EXPECT_EQ(EndSessions(w), std::vector<WPARAM>{FALSE});
    EXPECT_TRUE(Of(WM_DESTROY, w).empty());
}

TEST_F(Restart, RunsTheCommandAndEndsTheWindows) {
    SetRestart(MarkerCommand());
    HWND main = Make(), owned = Make(WS_OVERLAPPEDWINDOW, main, "Owned");
    // The owned window is created with main as its owner.
    EXPECT_TRUE(ExitWindows(EW_RESTARTWINDOWS, 0));
    for (HWND w : {main, owned}) {
        EXPECT_FALSE(IsWindow(w));
        // Asked, told the session ends, then destroyed, in that order.
        std::vector<UINT> seen;
        // The whole log is scanned in arrival order, so the check covers the order of the three
        // messages and not only their presence.
        for (const Received &r : usertest::received)
            if (r.window == w && (r.message == WM_QUERYENDSESSION || r.message == WM_ENDSESSION ||
                                  r.message == WM_DESTROY))
                seen.push_back(r.message);
        EXPECT_EQ(seen, (std::vector<UINT>{WM_QUERYENDSESSION, WM_ENDSESSION, WM_DESTROY}));
        EXPECT_EQ(EndSessions(w), std::vector<WPARAM>{TRUE});
    }
    // The command may finish after ExitWindows returns, so the marker's content is polled.
    EXPECT_TRUE(RunUntil([&] { return Read("restarted.txt") == "restarted\n"; }));
}

TEST_F(Restart, CommandThatCannotStartKeepsTheWindows) {
    // A path with no program behind it: starting it fails, and no window may be lost.
    SetRestart(Path("no-such-program"));
    HWND w = Make();
    EXPECT_FALSE(ExitWindows(EW_RESTARTWINDOWS, 0));
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(Of(WM_DESTROY, w).empty());
}

TEST_F(Restart, OnlyTheRestartCodeIsOffered) {
    SetRestart(MarkerCommand());
    HWND w = Make();
    // A code of 0 is turned down before any window is asked.
    EXPECT_FALSE(ExitWindows(0, 0));
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(Of(WM_QUERYENDSESSION, w).empty());
}

}  // namespace
