// Whether the display is there, and letting go of it.
#include "connection.h"
#include "watch.h"
#include "win16/desktop.h"

namespace win16::desktop {

bool Available() { return detail::Connection() != nullptr; }

void Disconnect() {
    detail::StopWatching();
    detail::CloseConnection();
}

}  // namespace win16::desktop
