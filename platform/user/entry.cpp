// Bringing the layer up and calling the program's WinMain: the body of the
// layer's main(), also callable from a program's own main().
#include <string>

#include "win16/layer.h"
#include "win16/user.h"

int win16::RunWinMain(int argc, char **argv, int (*winMain)(HINSTANCE, HINSTANCE, LPSTR, int)) {
    InitApplication(argc, argv);
    std::string name = argc > 0 && argv[0] ? argv[0] : "program";
    name = name.substr(name.find_last_of('/') + 1);
    bool first = AcquireInstanceLock(name.c_str());
    InstallTerminationHandlers();
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    HINSTANCE previous = first ? nullptr : reinterpret_cast<HINSTANCE>(1);
    int status = winMain(OwnInstance(), previous, commandLine.data(), SW_SHOWNORMAL);
    return LostDisplay().empty() ? status : 1;
}
