// A small library with procedures by name and by ordinal, for the module
// tests.
#include "win16/kernel.h"

extern "C" {

WIN16_EXPORT int TestModuleAnswer() { return 42; }
WIN16_EXPORT int TestModuleDouble(int x) { return 2 * x; }
WIN16_EXPORT int TestModuleExit(int) { return 1; }

}

extern "C" WIN16_EXPORT const win16::OrdinalEntry win16_ordinal_table[] = {
    {1, reinterpret_cast<FARPROC>(TestModuleExit)},
    {2, reinterpret_cast<FARPROC>(TestModuleAnswer)},
    {3, reinterpret_cast<FARPROC>(TestModuleDouble)},
    {0, nullptr},
};
