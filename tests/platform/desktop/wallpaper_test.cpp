// The wallpaper against a private Xvfb: what the root shows, what the root
// properties name, which pixmaps are freed and which outlive their setter.
// The test reads the display through its own X connection.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tempdir.h"
#include "win16/x11.h"
#include "xdisplay.h"

namespace {

namespace x11 = win16::x11;

// A picture in which every pixel differs from its neighbours in a way a
// misplaced row, column or band would show: red and green follow the row,
// blue the column.
std::vector<uint32_t> Pattern(int width, int height, uint32_t salt) {
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[size_t(y) * width + x] =
                0xff000000u | ((uint32_t(y >> 8) * 64 + salt) & 0xff) << 16 | uint32_t(y & 0xff) << 8 |
                uint32_t((x + salt) & 0xff);
    return out;
}

// An X server resets, throwing every retained pixmap away, when its last
// client leaves; on a desktop someone always stays connected. So does this
// program, from the first test to the last, or the server would reset
// between two tests.
class StayConnected : public ::testing::Environment {
public:
    void SetUp() override { keeper_ = std::make_unique<XDisplay>(); }
    void TearDown() override { keeper_.reset(); }

private:
    std::unique_ptr<XDisplay> keeper_;  // the connection that stays
};
const auto *stayConnected = ::testing::AddGlobalTestEnvironment(new StayConnected);

class Wallpaper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x_.ok());
        ASSERT_TRUE(x11::ScreenSize(&width_, &height_));
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x_.connection())).data;
        // with-xvfb.sh starts a 24-bit TrueColor screen; the readers below decode that.
        ASSERT_EQ(screen->root_depth, 24);
        ASSERT_EQ(width_, screen->width_in_pixels);
        ASSERT_EQ(height_, screen->height_in_pixels);
        rootPmap_ = x_.Atom("_XROOTPMAP_ID");
        esetroot_ = x_.Atom("ESETROOT_PMAP_ID");
    }

    // What a drawable shows, as 0xRRGGBB per pixel (empty if it cannot be read).
    std::vector<uint32_t> Pixels(xcb_drawable_t d) {
        xcb_connection_t *c = x_.connection();
        std::vector<uint32_t> out;
        xcb_get_image_reply_t *r = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, d, 0, 0, uint16_t(width_), uint16_t(height_), ~0u),
            nullptr);
        if (!r) return out;
        if (xcb_get_image_data_length(r) == width_ * height_ * 4) {
            out.resize(size_t(width_) * height_);
            std::memcpy(out.data(), xcb_get_image_data(r), out.size() * 4);
            for (uint32_t &p : out) p &= 0xffffff;
        }
        std::free(r);
        return out;
    }
    // The root repainted from its background, as the test's client sees it.
    std::vector<uint32_t> Root() {
        xcb_clear_area(x_.connection(), 0, x_.root(), 0, 0, 0, 0);
        x_.Sync();
        return Pixels(x_.root());
    }
    static std::vector<uint32_t> Rgb(std::vector<uint32_t> argb) {
        for (uint32_t &p : argb) p &= 0xffffff;
        return argb;
    }
    bool Exists(xcb_pixmap_t p) {
        xcb_get_geometry_reply_t *g =
            xcb_get_geometry_reply(x_.connection(), xcb_get_geometry(x_.connection(), p), nullptr);
        bool exists = g != nullptr;
        std::free(g);
        return exists;
    }
    // The pixmap both properties name; 0 when they disagree or are unset.
    xcb_pixmap_t Published() {
        std::vector<uint32_t> a = x_.Longs(x_.root(), rootPmap_), b = x_.Longs(x_.root(), esetroot_);
        return a.size() == 1 && a == b ? a[0] : 0;
    }

    XDisplay x_;
    int width_ = 0, height_ = 0;
    xcb_atom_t rootPmap_ = XCB_NONE, esetroot_ = XCB_NONE;
    testsupport::TempWindowsDir windir_{"wallpaper-test"};
};

TEST_F(Wallpaper, RootShowsTheImageAndBothPropertiesNameItsPixmap) {
    std::vector<uint32_t> image = Pattern(width_, height_, 0);
    ASSERT_TRUE(x11::SetRootBackground(width_, height_, image.data()));
    EXPECT_EQ(Root(), Rgb(image));
    xcb_pixmap_t pixmap = Published();
    ASSERT_NE(pixmap, 0u);
    EXPECT_EQ(Pixels(pixmap), Rgb(image));
}

TEST_F(Wallpaper, SecondWallpaperFreesTheFirstPixmap) {
    std::vector<uint32_t> first = Pattern(width_, height_, 1), second = Pattern(width_, height_, 2);
    ASSERT_TRUE(x11::SetRootBackground(width_, height_, first.data()));
    xcb_pixmap_t firstPixmap = Published();
    ASSERT_TRUE(x11::SetRootBackground(width_, height_, second.data()));
    xcb_pixmap_t secondPixmap = Published();
    ASSERT_NE(secondPixmap, 0u);
    EXPECT_NE(secondPixmap, firstPixmap);
    EXPECT_FALSE(Exists(firstPixmap));
    EXPECT_TRUE(Exists(secondPixmap));
    EXPECT_EQ(Root(), Rgb(second));
}

TEST_F(Wallpaper, OutlastsTheProcessThatSetIt) {
    std::vector<uint32_t> image = Pattern(width_, height_, 3);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) _exit(x11::SetRootBackground(width_, height_, image.data()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    xcb_pixmap_t pixmap = Published();
    ASSERT_NE(pixmap, 0u);
    EXPECT_TRUE(Exists(pixmap));
    EXPECT_EQ(Root(), Rgb(image));
}

// A desktop program that publishes its own pixmap in _XROOTPMAP_ID alone
// still uses it: freeing it would end that program's connection.
TEST_F(Wallpaper, PixmapNamedByOnlyOnePropertyIsLeftAlone) {
    xcb_connection_t *c = x_.connection();
    xcb_pixmap_t theirs = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, theirs, x_.root(), 8, 8);
    x_.SetLongs(x_.root(), rootPmap_, XCB_ATOM_PIXMAP, {theirs});
    x_.Delete(x_.root(), esetroot_);
    x_.Sync();
    std::vector<uint32_t> image = Pattern(width_, height_, 4);
    ASSERT_TRUE(x11::SetRootBackground(width_, height_, image.data()));
    EXPECT_EQ(xcb_connection_has_error(c), 0);
    EXPECT_TRUE(Exists(theirs));
    EXPECT_NE(Published(), 0u);
    EXPECT_NE(Published(), theirs);
    xcb_free_pixmap(c, theirs);
}

// Calls that cannot set a wallpaper answer false and leave the one there.
struct Refusal {
    const char *name;  // the row's name
    int width;         // the width handed over (0: the screen's)
    bool pixels;       // pixels are handed over at all
    bool display;      // DISPLAY stays set
};

class WallpaperRefusal : public Wallpaper, public ::testing::WithParamInterface<Refusal> {};

TEST_P(WallpaperRefusal, AnswersFalseAndKeepsTheWallpaper) {
    std::vector<uint32_t> kept = Pattern(width_, height_, 5);
    ASSERT_TRUE(x11::SetRootBackground(width_, height_, kept.data()));
    xcb_pixmap_t before = Published();
    const Refusal &row = GetParam();
    std::vector<uint32_t> other = Pattern(width_, height_, 6);
    std::string display = std::getenv("DISPLAY");
    if (!row.display) unsetenv("DISPLAY");
    bool answered = x11::SetRootBackground(row.width ? row.width : width_, height_,
                                               row.pixels ? other.data() : nullptr);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_FALSE(answered);
    EXPECT_EQ(Published(), before);
    EXPECT_EQ(Root(), Rgb(kept));
}

INSTANTIATE_TEST_SUITE_P(Rows, WallpaperRefusal,
                         ::testing::Values(Refusal{"NoDisplay", 0, true, false},
                                           Refusal{"NoPixels", 0, false, true},
                                           Refusal{"NegativeWidth", -1, true, true},
                                           Refusal{"WiderThanX", 0x8000, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
