// Whether an X server answers on the display, asked without ever waiting
// for it. A compositor that starts Xwayland anew keeps the display's socket
// open meanwhile, so a connection is taken at once while the server that
// would answer it may be a moment (or forever) away, and xcb_connect would
// wait for it. Internal to the X11 backend.
#pragma once

namespace win16::x11::detail {

class ServerProbe {
public:
    enum class Answer {
        Waiting,   // nothing came yet
        Answered,  // the server answered the handshake (whether or not it lets us in)
        Gone,      // the connection ended without an answer
    };
    ServerProbe() = default;
    ServerProbe(const ServerProbe &) = delete;
    ServerProbe &operator=(const ServerProbe &) = delete;
    ~ServerProbe() { Close(); }

    // Connects to the local socket of the display $DISPLAY names and sends
    // the opening of the X handshake; false when nothing listens there, or
    // the display is not one on this machine.
    bool Start();
    // Reads what came, without blocking.
    Answer Check();
    // The descriptor that becomes readable with the answer; -1 when closed.
    int descriptor() const { return fd_; }
    void Close();

private:
    int fd_ = -1;
};

}  // namespace win16::x11::detail
