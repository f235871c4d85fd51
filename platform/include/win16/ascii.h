// Letter case of ASCII letters only. Names and keywords (profile sections
// and keys, window classes, resources, file-type extensions, meta-task
// keywords) compare without regard to case whatever the process's locale
// says: under a Turkish locale the C library's tolower leaves 'I' alone, so
// "#PRINT_LOG" would not match "#print_log".
#pragma once

#include <string>
#include <string_view>

namespace win16 {

inline char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// s with its ASCII letters in lower case; every other byte as it was.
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

}  // namespace win16
