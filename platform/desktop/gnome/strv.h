// GSettings' text form of a list of strings (what `gsettings get` prints
// for a key of type `as`, and takes back in `gsettings set`), for the
// extension lists in org.gnome.shell.
#pragma once

#include <string>
#include <vector>

namespace win16::desktop::gnome {

enum class StrvError {
    None,
    NotAList,        // no opening bracket
    Unterminated,    // a string without its closing quote
    BadEscape,       // a backslash before something not escapable
    MissingComma,    // two items without a comma between them
    MissingItem,     // a comma with no string after it
    TrailingText,    // something after the closing bracket
};

// Why a list could not be read, by StrvError.
const char *StrvErrorText(StrvError error);

// Reads `['a', "b"]` or `@as []`; on error *list is left empty.
StrvError ParseStrv(const std::string &text, std::vector<std::string> *list);

// Writes the list as ParseStrv reads it back (single quotes).
std::string FormatStrv(const std::vector<std::string> &list);

}  // namespace win16::desktop::gnome
