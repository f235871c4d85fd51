// What other programs' windows are called and who owns them.
#include "connection.h"
#include "watch.h"
#include "win16/desktop.h"

namespace win16::desktop {

std::string WindowTitle(uint32_t xid) {
    using namespace detail;
    if (xid != 0 && Connection()) {
        if (std::optional<std::string> title = CollectTitle(RequestTitle(xid))) return *title;
    }
    std::string remembered;
    RememberedTitle(xid, &remembered);
    return remembered;
}

pid_t WindowOwner(uint32_t xid) {
    // A window never changes hands, so what the watcher read still holds.
    if (int owner = detail::RememberedOwner(xid)) return owner;
    return xid != 0 ? detail::ReadOwner(xid) : 0;
}

}  // namespace win16::desktop
