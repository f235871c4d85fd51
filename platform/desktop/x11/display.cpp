// Whether the display is there, and letting go of it.
#include "connection.h"
#include "win16/x11.h"

namespace win16::x11 {

bool Available() { return detail::Connection() != nullptr; }

void Disconnect() {
    if (detail::watchHooks.stop) detail::watchHooks.stop();
    detail::CloseConnection();
}

}  // namespace win16::x11
