// Reading what a window says about itself: its title, and whether a
// taskbar would show it.
#include "connection.h"

namespace win16::x11::detail {
namespace {

// Titles beyond this many 32-bit units are cut; no real title comes close.
constexpr uint32_t kTitleLongs = 4096;

std::string Latin1ToUtf8(const std::vector<uint8_t> &bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (uint8_t b : bytes) {
        if (b < 0x80) {
            out += char(b);
        } else {
            out += char(0xC0 | (b >> 6));
            out += char(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string Text(const PropertyValue &v) { return std::string(v.bytes.begin(), v.bytes.end()); }

}  // namespace

TitleCookies RequestTitle(xcb_window_t w) {
    return {RequestProperty(w, Atom(AtomId::NetWmName), kTitleLongs),
            RequestProperty(w, XCB_ATOM_WM_NAME, kTitleLongs)};
}

std::optional<std::string> CollectTitle(const TitleCookies &cookies) {
    PropertyValue net = CollectProperty(cookies.netName);
    PropertyValue plain = CollectProperty(cookies.name);
    return TitleOf(net, plain);
}

std::optional<std::string> TitleOf(const PropertyValue &net, const PropertyValue &plain) {
    if (!net.windowExists && !plain.windowExists) return std::nullopt;
    if (net.type == Atom(AtomId::Utf8String) && net.format == 8) return Text(net);
    if (plain.type == XCB_ATOM_STRING && plain.format == 8) return Latin1ToUtf8(plain.bytes);
    if (plain.type != XCB_NONE && plain.format == 8) return Text(plain);  // UTF8_STRING, COMPOUND_TEXT
    return std::string();
}

bool TaskbarShows(const PropertyValue &windowType, const PropertyValue &state) {
    for (uint32_t s : Longs(state))
        if (s == Atom(AtomId::NetWmStateSkipTaskbar)) return false;
    // The types go from the most to the least specific: the first one known
    // here decides, and a window of no known type is an ordinary one.
    for (uint32_t t : Longs(windowType)) {
        for (AtomId shown : {AtomId::TypeNormal, AtomId::TypeDialog, AtomId::TypeUtility})
            if (t == Atom(shown)) return true;
        for (int id = int(AtomId::TypeDesktop); id <= int(AtomId::TypeDnd); ++id)
            if (t == Atom(AtomId(id))) return false;
    }
    return true;
}

}  // namespace win16::x11::detail
