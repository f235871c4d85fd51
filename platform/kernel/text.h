// ASCII text helpers shared by the kernel modules. Names in profile files
// and module names fold only ASCII letters, whatever the process locale says.
#pragma once

#include <string>
#include <string_view>

#include "win16/ascii.h"

namespace win16::kernel {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

using win16::EqualFolded;
using win16::Fold;
using win16::FoldChar;

inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace win16::kernel
