// The desktop wallpaper, the way root-window setters on X do it: the pixmap
// belongs to a connection of its own whose resources the server keeps when
// it closes, so the picture stays after this process has gone, and programs
// that draw over the desktop (transparent terminals, panels) find it through
// the two root properties. That connection is never the shared one: closing
// it is what hands the pixmap over to the server.
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "win16/x11.h"

namespace win16::x11 {
namespace {

// A short-lived connection to the default screen; closed with the object.
struct OwnConnection {
    xcb_connection_t *c = nullptr;     // null when no display could be reached
    const xcb_screen_t *screen = nullptr;  // default screen of the display

    OwnConnection() {
        int screenNumber = 0;
        xcb_connection_t *conn = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(conn)) {
            xcb_disconnect(conn);
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) {
            xcb_disconnect(conn);
            return;
        }
        c = conn;
        screen = it.data;
    }
    ~OwnConnection() {
        if (c) xcb_disconnect(c);
    }
    OwnConnection(const OwnConnection &) = delete;
    OwnConnection &operator=(const OwnConnection &) = delete;
};

// How pixel values are laid out for the root's visual.
struct PixelLayout {
    uint8_t depth = 0;         // bits that carry the value
    uint8_t bytesPerPixel = 0; // bits per pixel of a ZPixmap image / 8
    uint8_t scanlinePad = 0;   // rows are padded to a multiple of this many bits
    bool msbFirst = false;     // the server wants multi-byte pixels big-endian
    uint32_t red = 0, green = 0, blue = 0;  // channel masks of the visual
};

std::optional<PixelLayout> LayoutOf(xcb_connection_t *c, const xcb_screen_t *screen) {
    PixelLayout layout;
    layout.depth = screen->root_depth;
    if (layout.depth != 24 && layout.depth != 32) return std::nullopt;
    const xcb_visualtype_t *visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d)) {
        if (d.data->depth != layout.depth) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                visual = v.data;
                break;
            }
    }
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return std::nullopt;
    layout.red = visual->red_mask;
    layout.green = visual->green_mask;
    layout.blue = visual->blue_mask;
    const xcb_setup_t *setup = xcb_get_setup(c);
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == layout.depth) {
            layout.bytesPerPixel = uint8_t(f.data->bits_per_pixel / 8);
            layout.scanlinePad = f.data->scanline_pad;
        }
    if (layout.bytesPerPixel != 3 && layout.bytesPerPixel != 4) return std::nullopt;
    if (layout.scanlinePad == 0 || layout.scanlinePad % 8 != 0) return std::nullopt;
    layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    return layout;
}

// An 8-bit channel placed under its mask (wider or narrower masks scale it).
uint32_t Place(uint32_t value8, uint32_t mask) {
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    uint32_t v = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
    return (v << shift) & mask;
}

// One ARGB pixel as the visual's pixel value; bits of the depth that no
// channel uses (the alpha of a 32-bit visual) are set, so it is opaque.
uint32_t PixelValue(uint32_t argb, const PixelLayout &l) {
    uint32_t depthBits = l.depth >= 32 ? 0xffffffffu : (1u << l.depth) - 1;
    uint32_t spare = depthBits & ~(l.red | l.green | l.blue);
    return Place((argb >> 16) & 0xff, l.red) | Place((argb >> 8) & 0xff, l.green) |
           Place(argb & 0xff, l.blue) | spare;
}

// Puts the image into the pixmap a band of rows at a time, each request
// below the server's maximum length.
bool PutImage(xcb_connection_t *c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, int width, int height,
              const uint32_t *argb, const PixelLayout &l) {
    size_t padBytes = l.scanlinePad / 8;
    size_t stride = (size_t(width) * l.bytesPerPixel + padBytes - 1) / padBytes * padBytes;
    size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4;
    constexpr size_t kHeader = 24;  // a PutImage request without its data
    if (maxBytes <= kHeader + stride) return false;
    size_t rowsPerBand = (maxBytes - kHeader) / stride;
    // A band of a megabyte at most, whatever the server would accept.
    rowsPerBand = std::max<size_t>(1, std::min(rowsPerBand, (size_t(1) << 20) / stride));
    std::vector<uint8_t> band;
    for (int top = 0; top < height; top += int(rowsPerBand)) {
        int rows = int(std::min<size_t>(rowsPerBand, size_t(height - top)));
        band.assign(stride * size_t(rows), 0);
        for (int y = 0; y < rows; ++y) {
            const uint32_t *src = argb + size_t(top + y) * size_t(width);
            uint8_t *dst = band.data() + size_t(y) * stride;
            for (int x = 0; x < width; ++x, dst += l.bytesPerPixel) {
                uint32_t v = PixelValue(src[x], l);
                for (int b = 0; b < l.bytesPerPixel; ++b) {
                    int byteIndex = l.msbFirst ? l.bytesPerPixel - 1 - b : b;
                    dst[b] = uint8_t(v >> (8 * byteIndex));
                }
            }
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(width), uint16_t(rows), 0,
                      int16_t(top), 0, l.depth, uint32_t(band.size()), band.data());
    }
    return true;
}

xcb_atom_t Intern(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = r ? r->atom : XCB_NONE;
    std::free(r);
    return atom;
}

// The pixmap a root property names, 0 when it names none.
xcb_pixmap_t NamedPixmap(xcb_connection_t *c, xcb_window_t root, xcb_atom_t property) {
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, property, XCB_ATOM_PIXMAP, 0, 1), nullptr);
    xcb_pixmap_t pixmap = 0;
    if (r && r->type == XCB_ATOM_PIXMAP && r->format == 32 && xcb_get_property_value_length(r) >= 4)
        std::memcpy(&pixmap, xcb_get_property_value(r), 4);
    std::free(r);
    return pixmap;
}

// True when the server answered an unchecked request with an error (they
// arrive as events; this connection selects no others).
bool ErrorsQueued(xcb_connection_t *c) {
    bool any = false;
    while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
        if (e->response_type == 0) any = true;
        std::free(e);
    }
    return any;
}

}  // namespace

bool ScreenSize(int *width, int *height) {
    OwnConnection conn;
    if (!conn.c) return false;
    xcb_get_geometry_reply_t *g =
        xcb_get_geometry_reply(conn.c, xcb_get_geometry(conn.c, conn.screen->root), nullptr);
    if (!g) return false;
    *width = g->width;
    *height = g->height;
    std::free(g);
    return true;
}

bool SetRootBackground(int width, int height, const uint32_t *argb) {
    if (width <= 0 || height <= 0 || width > 0x7fff || height > 0x7fff || !argb) return false;
    OwnConnection conn;
    if (!conn.c) return false;
    xcb_connection_t *c = conn.c;
    const xcb_window_t root = conn.screen->root;
    std::optional<PixelLayout> layout = LayoutOf(c, conn.screen);
    if (!layout) return false;

    xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_pixmap(c, layout->depth, pixmap, root, uint16_t(width), uint16_t(height));
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    bool put = PutImage(c, pixmap, gc, width, height, argb, *layout);
    xcb_free_gc(c, gc);
    // Everything so far in one round trip: a pixmap the server could not
    // make (out of memory) shows up here, before the root is touched.
    xcb_generic_error_t *error = xcb_request_check(c, xcb_change_window_attributes_checked(
        c, root, XCB_CW_BACK_PIXMAP, &pixmap));
    if (!put || error || ErrorsQueued(c) || xcb_connection_has_error(c)) {
        std::free(error);
        xcb_free_pixmap(c, pixmap);
        return false;
    }
    xcb_clear_area(c, 1, root, 0, 0, 0, 0);

    xcb_atom_t rootPmap = Intern(c, "_XROOTPMAP_ID");
    xcb_atom_t esetroot = Intern(c, "ESETROOT_PMAP_ID");
    if (rootPmap == XCB_NONE || esetroot == XCB_NONE) {
        xcb_free_pixmap(c, pixmap);
        return false;
    }
    // The previous setter's pixmap is ours to free only when both properties
    // agree on it: then it came from a setter that retained it the same way,
    // and not from a desktop program that still uses it.
    xcb_pixmap_t previous = NamedPixmap(c, root, rootPmap);
    if (previous && previous == NamedPixmap(c, root, esetroot))
        std::free(xcb_request_check(c, xcb_kill_client_checked(c, previous)));  // gone already: fine

    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, rootPmap, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, esetroot, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    error = xcb_request_check(
        c, xcb_set_close_down_mode_checked(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT));
    bool ok = !error && !xcb_connection_has_error(c);
    std::free(error);
    return ok;  // the connection closes here; the pixmap stays with the server
}

}  // namespace win16::x11
