// The test's own X client: makes windows with chosen properties and reads
// the events the desktop part sends, on a connection separate from the
// desktop part's own.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// What a window manager has recorded about a client window.
struct ManagedView {
    long wmState = -1;       // ICCCM WM_STATE: 1 normal, 3 iconic; -1 when not set
    bool maximized = false;  // _NET_WM_STATE holds both maximized atoms
    bool above = false;      // _NET_WM_STATE holds _NET_WM_STATE_ABOVE
};

// Why a test of Qt windows under a real window manager cannot run here
// (it needs with-xvfb.sh with WITH_WM set and the xcb platform), or null
// when it can: if (const char *why = WhyNoWindowManager()) GTEST_SKIP() << why;
inline const char *WhyNoWindowManager() {
    if (!getenv("WITH_WM") || !getenv("DISPLAY") || getenv("QT_QPA_PLATFORM"))
        return "needs with-xvfb.sh with WITH_WM set";
    return nullptr;
}

class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    bool ok() const { return c_ != nullptr; }
    xcb_connection_t *connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    xcb_atom_t Atom(const char *name);
    // A window below parent (the root by default); destroyed with this object.
    xcb_window_t Window(bool overrideRedirect = false, xcb_window_t parent = 0);
    void Map(xcb_window_t w);
    void Destroy(xcb_window_t w);
    void SetText(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string &text);
    void SetLongs(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::vector<uint32_t> &values);
    void Delete(xcb_window_t w, xcb_atom_t property);
    void SelectEvents(xcb_window_t w, uint32_t mask);
    // Waits until the server has handled everything sent so far.
    void Sync();
    // A property as 32-bit items; empty when it is not set (or w is gone).
    std::vector<uint32_t> Longs(xcb_window_t w, xcb_atom_t property);
    // w's parent; 0 when w is gone.
    xcb_window_t Parent(xcb_window_t w);
    // Where the point (x, y) of w lies on the screen as the server has it
    // now (a window manager may have moved w since its owner last heard);
    // false when w is gone.
    bool OnRoot(xcb_window_t w, int x, int y, int *rootX, int *rootY);
    // A format-32 client message about w to the window manager (at the root).
    void AskManager(xcb_window_t w, xcb_atom_t type, const std::vector<uint32_t> &data);
    ManagedView Managed(xcb_window_t w);
    // Returns once the window manager has handled every request sent to it
    // before the call (on any connection that has had a reply since): it is
    // asked to keep w above others, which it does in turn. False on timeout.
    bool ManagerCaughtUp(xcb_window_t w, std::chrono::milliseconds timeout);
    // The window of the next MapRequest (the test acting as window manager); 0 if none comes in time.
    xcb_window_t NextMapRequest(std::chrono::milliseconds timeout);
    // The next client message that arrives within the timeout; false if none.
    bool NextClientMessage(xcb_client_message_event_t *out, std::chrono::milliseconds timeout);

private:
    xcb_connection_t *c_ = nullptr;      // the test's connection
    xcb_window_t root_ = 0;              // root of the default screen
    xcb_visualid_t visual_ = 0;          // its root visual
    std::vector<xcb_window_t> made_;     // windows to destroy at the end
};
