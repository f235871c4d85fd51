// One profile file held in memory: the text as it was read, every line as
// a place in it (so a rewrite keeps comments, foreign lines and their
// order), and an index by folded names that finds sections and keys
// without regard to case. Names and values are given as views into the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace win16::kernel {

class IniFile {
public:
    static IniFile Parse(std::string_view text);
    // The same taking over text, without a copy of it.
    static IniFile Parse(std::string &&text);
    // The file's text with LF line ends.
    std::string Serialize() const;

    // The value of the first key of that name in the first section of that
    // name; nothing when either is missing. The view lives as long as the
    // file is neither edited nor destroyed.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    // Key names of the section in file order, each name once; empty names
    // and names holding a NUL are left out (a list could not carry them).
    std::vector<std::string> Keys(std::string_view section) const;
    // The keys Keys lists, each with the value Find gives it, as views that
    // live as Find's do: one walk over a section instead of a look-up per key.
    std::vector<std::pair<std::string_view, std::string_view>> Entries(std::string_view section) const;
    // Section names in file order, each name once, left out as keys are.
    std::vector<std::string> Sections() const;

    // Edits answer whether the text changed.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    bool EraseKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

private:
    enum class LineKind { Blank, Comment, Section, Key, Other };
    struct Span {
        size_t at = 0;    // offset in text_
        size_t size = 0;  // length in bytes
    };
    struct Line {
        LineKind kind;       // what the line holds
        Span text;           // the line as read, without its line end
        Span name;           // section or key name, blanks trimmed; within the line
        Span value;          // key value, blanks and one pair of quotes removed; within the line
    };
    struct Block {
        size_t header;                                 // index of the [name] line
        size_t end;                                    // index after its last line
        std::vector<size_t> keyOrder;                  // the first line of each key name
        std::unordered_map<std::string, size_t> keys;  // folded key name -> its first line
    };

    // A line kept through an edit, or a new one.
    struct Piece {
        const Line *kept;        // null for a new line
        std::string_view fresh;  // the new line's text
    };

    static Line ParseLine(std::string_view raw, size_t at, bool first);
    std::string_view View(Span s) const { return std::string_view(text_).substr(s.at, s.size); }
    std::string_view Name(const Line &l) const { return View(l.text).substr(l.name.at, l.name.size); }
    std::string_view Value(const Line &l) const { return View(l.text).substr(l.value.at, l.value.size); }
    void Index();
    const Block *FindBlock(std::string_view name) const;
    std::optional<size_t> FindKeyLine(const Block &block, std::string_view key) const;
    // Makes the text and the lines these pieces, in this order.
    void Rebuild(const std::vector<Piece> &pieces);

    // A list ends each name with a NUL and itself with an empty name, so an
    // empty name or one holding a NUL (a damaged file) would cut the list
    // short or name something that does not exist: such a name is left out.
    static bool Listable(std::string_view name) {
        return !name.empty() && name.find('\0') == std::string_view::npos;
    }

    std::string text_;            // the whole file as read
    std::vector<Line> lines_;
    std::vector<Block> blocks_;   // every [name] block in order
    std::unordered_map<std::string, size_t> blockByName_;  // folded name -> its first block
};

// The line "key=value", quoting the value where reading it back would
// otherwise lose its outer blanks or quotes.
std::string FormatKeyLine(std::string_view key, std::string_view value);

}  // namespace win16::kernel
