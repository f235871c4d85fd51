// ASCII text helpers shared by the kernel modules. Names in profile files
// and module names fold only ASCII letters, whatever the process locale says.
#pragma once

#include <string>
#include <string_view>

namespace win16::kernel {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

inline std::string Fold(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = FoldChar(c);
    return out;
}

inline bool EqualFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
}

inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace win16::kernel
