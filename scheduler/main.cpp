// Tikora's program file. The options that answer on the terminal are done
// before the layer comes up, so they need no display and take no instance
// lock; otherwise the layer starts and calls WinMain (shell/main.cpp).
#include <iostream>

#include "tikora.h"

int main(int argc, char **argv) {
    int status = 0;
    if (HandleCommandLine(argc, argv, std::cout, std::cerr, &status)) return status;
    return win16::RunWinMain(argc, argv, WinMain);
}
