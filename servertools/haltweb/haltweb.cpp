// haltweb: asks the running Web server to close. Takes no options, writes
// nothing and ends with status 0 once it has looked, found or not; whether
// the server obeys is its own business. Only a display that cannot be
// reached, where it could not even look, is reported (status 1).
#include "serverwindow.h"

namespace {
[[maybe_unused]] __attribute__((used)) const char kModuleDescription[] = "WBSRV Server Killer";
constexpr int kNoDisplayStatus = 1;
}  // namespace

int main(int, char **) {
    SaveModuleInstance(LocateModuleInstance());
    if (!ServerDisplayReachable("haltweb")) return kNoDisplayStatus;
    if (HWND server = FindServerWindow()) PostMessage(server, WM_CLOSE, 1, 0);
    return 0;
}
