// What other programs' windows are called (who owns them: owner.cpp).
#include "connection.h"
#include "win16/desktop.h"

namespace win16::desktop {

// Asks the X server only for a nonzero id while connected; if that yields nothing, the watch
// hook's remembered title answers, else an empty string.
std::string WindowTitle(uint32_t xid) {
    using namespace detail;
    if (xid != 0 && Connection()) {
        if (std::optional<std::string> title = CollectTitle(RequestTitle(xid))) return *title;
    }
    std::string remembered;
    if (watchHooks.rememberedTitle) watchHooks.rememberedTitle(xid, &remembered);
    return remembered;
}

// Never asks the server: the remembered title only, empty when no hook is set.
std::string KnownTitle(uint32_t xid) {
    std::string remembered;
    if (detail::watchHooks.rememberedTitle) detail::watchHooks.rememberedTitle(xid, &remembered);
    return remembered;
}

}  // namespace win16::desktop
