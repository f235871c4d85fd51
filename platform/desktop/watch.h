// What the watcher remembers, for the title and owner queries. Internal.
#pragma once

#include <cstdint>
#include <string>

namespace win16::desktop::detail {

// Last title and owner of a window the watcher saw mapped (also after it is gone).
bool RememberedTitle(uint32_t xid, std::string *title);
int RememberedOwner(uint32_t xid);  // 0 if unknown
// Ends watching (the connection is closing); what is known stays remembered.
void StopWatching();

}  // namespace win16::desktop::detail
