// haltweb: asks the running Web server to close. Takes no options, writes
// nothing and always ends with status 0; whether the server obeys is its own
// business.
#include "serverwindow.h"

namespace {
[[maybe_unused]] __attribute__((used)) const char kModuleDescription[] = "WBSRV Server Killer";
}  // namespace

int main(int, char **) {
    SaveModuleInstance(LocateModuleInstance());
    if (HWND server = FindServerWindow()) PostMessage(server, WM_CLOSE, 1, 0);
    return 0;
}
