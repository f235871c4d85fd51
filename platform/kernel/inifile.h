// One profile file held in memory: every line as it was read, so that a
// rewrite keeps comments, foreign lines and their order, plus an index that
// finds sections and keys without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace win16::kernel {

class IniFile {
public:
    static IniFile Parse(std::string_view text);
    // The file's text with LF line ends.
    std::string Serialize() const;

    // The value of the first key of that name in the first section of that
    // name; null when either is missing.
    const std::string *Find(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    // Key names of the section in file order, each name once; empty names
    // and names holding a NUL are left out (a list could not carry them).
    std::vector<std::string> Keys(std::string_view section) const;
    // Section names in file order, each name once, left out as keys are.
    std::vector<std::string> Sections() const;

    // Edits answer whether the text changed.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    bool EraseKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

private:
    enum class LineKind { Blank, Comment, Section, Key, Other };
    struct Line {
        LineKind kind;      // what the line holds
        std::string text;   // the line as read, without its line end
        std::string name;   // section or key name, blanks trimmed
        std::string value;  // key value, blanks and one pair of quotes removed
    };
    struct Section {
        size_t header;                                // index of the [name] line
        size_t end;                                   // index after its last line
        std::vector<size_t> keyOrder;                 // first line of each key name
        std::unordered_map<std::string, size_t> keys; // folded key name -> line
    };

    static Line ParseLine(std::string text, bool first);
    void Reindex();
    const Section *FindSection(std::string_view name) const;

    std::vector<Line> lines_;
    std::vector<Section> sections_;                   // every [name] block in order
    std::unordered_map<std::string, size_t> byName_;  // folded name -> first block
};

// The line "key=value", quoting the value where reading it back would
// otherwise lose its outer blanks or quotes.
std::string FormatKeyLine(std::string_view key, std::string_view value);

}  // namespace win16::kernel
