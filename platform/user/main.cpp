// The program entry of a program built on the layer: brings the layer up,
// finds out whether it is the first instance, and calls WinMain.
#include "win16/user.h"

int main(int argc, char **argv) { return win16::RunWinMain(argc, argv, WinMain); }
