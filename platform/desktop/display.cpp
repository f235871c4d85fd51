// Whether the display is there, and letting go of it.
#include "connection.h"
#include "win16/desktop.h"

namespace win16::desktop {

bool Available() { return detail::Connection() != nullptr; }

void Disconnect() {
    if (detail::watchHooks.stop) detail::watchHooks.stop();
    detail::CloseConnection();
}

}  // namespace win16::desktop
