// Listing other programs' top-level windows, topmost first. Every step sends
// all of its requests before it waits for the first reply, so a desktop with
// many windows costs a handful of round trips, not a few per window.
#include <cstdlib>
#include <unordered_map>

#include "connection.h"
#include "enumerate.h"
#include "win16/x11.h"

namespace win16::x11 {
namespace detail {
namespace {

constexpr uint32_t kWithdrawnState = 0;

std::vector<xcb_window_t> Children(xcb_query_tree_reply_t *r) {
    std::vector<xcb_window_t> out;
    if (!r) return out;
    const xcb_window_t *kids = xcb_query_tree_children(r);
    out.assign(kids, kids + xcb_query_tree_children_length(r));
    return out;
}

// The stacking list of a window manager that is running now: one whose
// check window names itself (a list left behind by a dead one is stale).
std::optional<std::vector<xcb_window_t>> ManagerStacking(xcb_connection_t *c, xcb_window_t root,
                                                         xcb_get_property_cookie_t checkCookie,
                                                         xcb_get_property_cookie_t listCookie) {
    std::vector<uint32_t> check = Longs(CollectProperty(checkCookie));
    PropertyValue list = CollectProperty(listCookie);
    if (check.empty() || check[0] == 0 || list.type != XCB_ATOM_WINDOW) return std::nullopt;
    std::vector<uint32_t> self =
        Longs(CollectProperty(RequestProperty(check[0], Atom(AtomId::NetSupportingWmCheck), 1)));
    if (self.empty() || self[0] != check[0]) return std::nullopt;
    std::vector<uint32_t> ids = Longs(list);
    return std::vector<xcb_window_t>(ids.rbegin(), ids.rend());
}

// WM_STATE of each window: -1 when it has none.
std::vector<long> States(const std::vector<xcb_window_t> &windows) {
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t w : windows) cookies.push_back(RequestProperty(w, Atom(AtomId::WmState), 1));
    std::vector<long> states;
    states.reserve(windows.size());
    for (auto cookie : cookies) {
        PropertyValue v = CollectProperty(cookie);
        std::vector<uint32_t> l = Longs(v);
        states.push_back(v.type == Atom(AtomId::WmState) && !l.empty() ? long(l[0]) : -1);
    }
    return states;
}

}  // namespace

std::vector<ClientOf> ResolveClients(const std::vector<xcb_window_t> &tops) {
    xcb_connection_t *c = Connection();
    std::vector<ClientOf> out(tops.size());
    if (!c) return out;
    // The level below every top is asked for together with the states: a
    // top without WM_STATE (a frame, or any window when no manager runs) is
    // searched there anyway, and the other replies cost no round trip.
    std::vector<xcb_query_tree_cookie_t> firstTrees;
    firstTrees.reserve(tops.size());
    for (xcb_window_t w : tops) firstTrees.push_back(xcb_query_tree(c, w));
    std::vector<long> states = States(tops);
    // Search level by level below the windows that carry no WM_STATE.
    struct Pending {
        size_t top;           // index into tops
        xcb_window_t window;  // window whose children are searched next
    };
    std::vector<Pending> level;
    for (size_t i = 0; i < tops.size(); ++i) {
        out[i].top = tops[i];
        if (states[i] >= 0) {
            out[i].client = tops[i];
            out[i].managed = states[i] != long(kWithdrawnState);
            out[i].hasState = true;
            xcb_discard_reply(c, firstTrees[i].sequence);
        } else {
            level.push_back({i, tops[i]});
        }
    }
    for (int depth = 0; depth < kFrameDepth && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const Pending &p : level) trees.push_back(depth == 0 ? firstTrees[p.top] : xcb_query_tree(c, p.window));
        std::vector<Pending> next;
        for (size_t k = 0; k < level.size(); ++k) {
            xcb_query_tree_reply_t *r = xcb_query_tree_reply(c, trees[k], nullptr);
            for (xcb_window_t kid : Children(r)) next.push_back({level[k].top, kid});
            std::free(r);
        }
        std::vector<xcb_window_t> kids;
        for (const Pending &p : next) kids.push_back(p.window);
        std::vector<long> kidStates = States(kids);
        level.clear();
        for (size_t k = 0; k < next.size(); ++k) {
            ClientOf &o = out[next[k].top];
            if (o.hasState) continue;  // an earlier sibling already was the client
            if (kidStates[k] >= 0) {
                o.client = next[k].window;
                o.managed = kidStates[k] != long(kWithdrawnState);
                o.hasState = true;
            } else {
                level.push_back(next[k]);
            }
        }
        // Drop searches whose top has been resolved meanwhile.
        std::erase_if(level, [&](const Pending &p) { return out[p.top].hasState; });
    }
    return out;
}

}  // namespace detail

std::vector<uint32_t> TopLevelWindows() {
    using namespace detail;
    xcb_connection_t *c = Connection();
    if (!c) return {};
    xcb_window_t root = Root();
    auto treeCookie = xcb_query_tree(c, root);
    auto checkCookie = RequestProperty(root, Atom(AtomId::NetSupportingWmCheck), 1);
    auto listCookie = RequestProperty(root, Atom(AtomId::NetClientListStacking), 1u << 16);
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, treeCookie, nullptr);
    std::vector<xcb_window_t> bottomFirst = Children(tree);
    std::free(tree);
    if (auto stacking = ManagerStacking(c, root, checkCookie, listCookie)) return *stacking;

    std::vector<xcb_window_t> tops(bottomFirst.rbegin(), bottomFirst.rend());
    std::vector<xcb_get_window_attributes_cookie_t> attrCookies;
    attrCookies.reserve(tops.size());
    for (xcb_window_t w : tops) attrCookies.push_back(xcb_get_window_attributes(c, w));
    std::vector<ClientOf> clients = ResolveClients(tops);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < tops.size(); ++i) {
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, attrCookies[i], nullptr);
        if (!a) continue;  // gone meanwhile
        bool overrideRedirect = a->override_redirect;
        bool viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        if (overrideRedirect) continue;
        const ClientOf &o = clients[i];
        if (o.hasState) {
            if (o.managed) out.push_back(o.client);
        } else if (viewable) {
            // No window manager marked it: a mapped root child is the client.
            out.push_back(tops[i]);
        }
    }
    return out;
}

}  // namespace win16::x11
