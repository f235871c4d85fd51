// The program entry of a program built on the layer: brings the layer up,
// finds out whether it is the first instance, and calls WinMain.
#include <string>

#include "win16/user.h"

int main(int argc, char **argv) {
    win16::InitApplication(argc, argv);
    std::string name = argc > 0 && argv[0] ? argv[0] : "program";
    name = name.substr(name.find_last_of('/') + 1);
    bool first = win16::AcquireInstanceLock(name.c_str());
    win16::InstallTerminationHandlers();
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    HINSTANCE previous = first ? nullptr : reinterpret_cast<HINSTANCE>(1);
    return WinMain(win16::OwnInstance(), previous, commandLine.data(), SW_SHOWNORMAL);
}
