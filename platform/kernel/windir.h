// The Windows directory: where WIN.INI and every profile file named without a
// directory part live.
#pragma once

#include <string>

namespace win16::kernel {

// The directory, without a trailing slash (unless it is "/"). The first use
// of a directory creates it and gives it a default WIN.INI.
std::string WindowsDirectory();
// The directory WindowsDirectory() answers, neither created nor prepared.
std::string ChosenDirectory();

// The name of the platform's own settings file in that directory.
inline constexpr const char kWinIni[] = "WIN.INI";

}  // namespace win16::kernel
