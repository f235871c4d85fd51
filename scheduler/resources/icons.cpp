// The program's icons, kept as XPM text so they live in the source tree.
#include "resources/icons.h"

#include <cstring>

namespace {
const char kAppIcon[] =
#include "resources/icnAppIcon.inc"
    ;
const char kLogIcon[] =
#include "resources/icnLogIcon.inc"
    ;
}  // namespace

void RegisterIcons() {
    win16::RegisterIconResource("icnAppIcon", reinterpret_cast<const unsigned char *>(kAppIcon),
                                std::strlen(kAppIcon));
    win16::RegisterIconResource("icnLogIcon", reinterpret_cast<const unsigned char *>(kLogIcon),
                                std::strlen(kLogIcon));
}
