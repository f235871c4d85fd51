// Asking an X server whether it is there: the client's half of the X
// protocol's opening handshake, on a socket of our own that is never waited
// on; any reply byte means a server runs.
#include "probe.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace win16::x11::detail {
namespace {

// Connects without blocking to a Unix socket, abstract when the name
// starts with a NUL; -1 when nothing takes the connection now.
int ConnectTo(const std::string &name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, name.data(), name.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size() + (name[0] == '\0' ? 0 : 1));
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0) return fd;
    close(fd);
    return -1;
}

}  // namespace

bool ServerProbe::Start() {
    Close();
    char *host = nullptr;
    int display = 0;
    if (!xcb_parse_display(nullptr, &host, &display, nullptr)) return false;
    bool local = !*host || std::strcmp(host, "unix") == 0;
    std::free(host);
    if (!local) return false;
    // As xcb does on Linux: the abstract name first, then the file.
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
    fd_ = ConnectTo(std::string(1, '\0') + path);
    if (fd_ < 0) fd_ = ConnectTo(path);
    if (fd_ < 0) return false;
    // Little-endian byte order, protocol 11.0, no authorization.
    const unsigned char opening[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (send(fd_, opening, sizeof opening, MSG_NOSIGNAL) != ssize_t(sizeof opening)) {
        Close();
        return false;
    }
    return true;
}

ServerProbe::Answer ServerProbe::Check() {
    if (fd_ < 0) return Answer::Gone;
    unsigned char reply[8];
    ssize_t n = recv(fd_, reply, sizeof reply, MSG_DONTWAIT);
    if (n > 0) return Answer::Answered;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Answer::Waiting;
    return Answer::Gone;
}

void ServerProbe::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace win16::x11::detail
