// Tikora's program file: the layer's main() calls WinMain (shell/main.cpp).
// Nothing else lives here, so that tests link everything but the entry.
#include "tikora.h"
