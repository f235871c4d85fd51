// What other programs' windows are called (who owns them: owner.cpp).
#include "connection.h"
#include "win16/x11.h"

namespace win16::x11 {

std::string WindowTitle(uint32_t xid) {
    using namespace detail;
    if (xid != 0 && Connection()) {
        if (std::optional<std::string> title = CollectTitle(RequestTitle(xid))) return *title;
    }
    std::string remembered;
    if (watchHooks.rememberedTitle) watchHooks.rememberedTitle(xid, &remembered);
    return remembered;
}

}  // namespace win16::x11
