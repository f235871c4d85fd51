// GVariant's text form of `as`: a bracketed, comma-separated list of
// strings in single or double quotes, with backslash escapes; GSettings
// prints an empty one as `@as []`.
#include "strv.h"

namespace win16::desktop::gnome {
namespace {

// Indexed by StrvError's value, so the order must follow the enum's; None maps to the empty
// string.
const char *const kStrvErrorText[] = {
    "",
    "not a list of strings",
    "a string has no closing quote",
    "a backslash escapes nothing known",
    "two strings have no comma between them",
    "a comma is followed by no string",
    "something follows the end of the list",
};

// Only space, tab and newline count as blanks, so a carriage return stops the skip.
void SkipBlanks(const std::string &text, size_t *at) {
    while (*at < text.size() && (text[*at] == ' ' || text[*at] == '\t' || text[*at] == '\n')) ++*at;
}

// Appends the UTF-8 form of a code point.
void AppendUtf8(unsigned long c, std::string *out) {
    // Each range takes one byte more. U+00E9 becomes C3 A9: 0xC0|(0xE9>>6) and 0x80|(0xE9&0x3F).
    if (c < 0x80) {
        *out += char(c);
    } else if (c < 0x800) {
        *out += char(0xC0 | (c >> 6));
        *out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += char(0xE0 | (c >> 12));
        *out += char(0x80 | ((c >> 6) & 0x3F));
        *out += char(0x80 | (c & 0x3F));
    } else {
        *out += char(0xF0 | (c >> 18));
        *out += char(0x80 | ((c >> 12) & 0x3F));
        *out += char(0x80 | ((c >> 6) & 0x3F));
        *out += char(0x80 | (c & 0x3F));
    }
}

// Reads one quoted string starting at its quote.
StrvError ReadString(const std::string &text, size_t *at, std::string *out) {
    // Only the quote that opened the string closes it, so "it's" reads whole.
    char quote = text[(*at)++];
    for (;;) {
        if (*at >= text.size()) return StrvError::Unterminated;
        char c = text[(*at)++];
        if (c == quote) return StrvError::None;
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (*at >= text.size()) return StrvError::Unterminated;
        char e = text[(*at)++];
        switch (e) {
        case '\\': case '\'': case '"': *out += e; break;
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'u':
        case 'U': {
            size_t digits = e == 'u' ? 4 : 8;
            if (text.size() - *at < digits) return StrvError::BadEscape;
            std::string hex = text.substr(*at, digits);
            if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return StrvError::BadEscape;
            AppendUtf8(std::stoul(hex, nullptr, 16), out);
            *at += digits;
            break;
        }
        default:
            return StrvError::BadEscape;
        }
    }
}

}  // namespace

const char *StrvErrorText(StrvError error) { return kStrvErrorText[int(error)]; }

StrvError ParseStrv(const std::string &text, std::vector<std::string> *list) {
    list->clear();
    size_t at = 0;
    SkipBlanks(text, &at);
    // The @as prefix is optional; gsettings prints it only for an empty list.
    if (text.compare(at, 3, "@as") == 0) at += 3;
    SkipBlanks(text, &at);
    if (at >= text.size() || text[at] != '[') return StrvError::NotAList;
    ++at;
    std::vector<std::string> items;
    bool wantItem = false;  // after a comma
    for (;;) {
        SkipBlanks(text, &at);
        if (at >= text.size()) return StrvError::Unterminated;
        char c = text[at];
        if (c == ']') {
            if (wantItem) return StrvError::MissingItem;
            ++at;
            break;
        }
        // A non-quote where an item is due, at the start or after a comma, means NotAList. After
        // an item it means MissingComma, as in ['a' x].
        if (c != '\'' && c != '"') return wantItem || items.empty() ? StrvError::NotAList : StrvError::MissingComma;
        // Two quoted strings in a row, as in ['a' 'b'], lack their comma.
        if (!items.empty() && !wantItem) return StrvError::MissingComma;
        std::string item;
        if (StrvError e = ReadString(text, &at, &item); e != StrvError::None) return e;
        items.push_back(item);
        SkipBlanks(text, &at);
        // The comma is used up here, so in ['a',] the closing bracket that follows gives
        // MissingItem.
        wantItem = at < text.size() && text[at] == ',';
        if (wantItem) ++at;
    }
    SkipBlanks(text, &at);
    if (at != text.size()) return StrvError::TrailingText;
    *list = items;
    return StrvError::None;
}

std::string FormatStrv(const std::vector<std::string> &list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += '\'';
        for (char c : list[i]) {
            // Only the backslash and the single quote are escaped, so it's becomes 'it\'s'; every
            // other character is written as is.
            if (c == '\\' || c == '\'') out += '\\';
            out += c;
        }
        out += '\'';
    }
    return out + "]";
}

}  // namespace win16::desktop::gnome
