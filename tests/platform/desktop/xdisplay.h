// The test's own X client: makes windows with chosen properties and reads
// the events the desktop part sends, on a connection separate from the
// desktop part's own.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
    // The next client message that arrives within the timeout; false if none.
    bool NextClientMessage(xcb_client_message_event_t *out, std::chrono::milliseconds timeout);

private:
    xcb_connection_t *c_ = nullptr;      // the test's connection
    xcb_window_t root_ = 0;              // root of the default screen
    xcb_visualid_t visual_ = 0;          // its root visual
    std::vector<xcb_window_t> made_;     // windows to destroy at the end
};
