/*
 * Parses a profile file into line records that hold offsets into one owned string, indexes
 * sections and keys by folded name, and carries out edits by rebuilding the text from kept and new
 * lines. Parse splits the text on LF, drops one trailing CR, classifies each line with ParseLine,
 * then calls Index to group lines into blocks. Lookups go through FindBlock and FindKeyLine. Set,
 * EraseKey and EraseSection build a list of Pieces over the current lines and hand it to Rebuild,
 * which writes new text, replaces the lines and re-indexes, so views handed out before an edit no
 * longer hold.
 */
#include "inifile.h"

#include "text.h"

namespace win16::kernel {

namespace {

bool IsQuote(char c) { return c == '"' || c == '\''; }

std::string_view Unquote(std::string_view v) {
    // Both ends must carry the same quote character: "a b" becomes a b, while a value that opens
    // with a double quote and closes with a single one is left as it is.
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

IniFile::Line IniFile::ParseLine(std::string_view raw, size_t at, bool first) {
    // Name and Value index into the line's own text, so spans are stored relative to raw; body is
    // always a subview of raw, so stripping the mark or blanks still gives the right offsets.
    auto part = [raw](std::string_view v) { return Span{size_t(v.data() - raw.data()), v.size()}; };
    Line line{LineKind::Other, Span{at, raw.size()}, {}, {}};
    std::string_view body = raw;
    // A byte-order mark written by some editors must not hide the first line.
    if (first && body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    body = TrimBlanks(body);
    if (body.empty()) {
        line.kind = LineKind::Blank;
    } else if (body.front() == ';') {
        line.kind = LineKind::Comment;
    } else if (body.front() == '[') {
        size_t close = body.find(']');
        line.kind = LineKind::Section;
        // "[abc]" gives substr(1, 3), which is "abc"; without a closing bracket the npos length
        // takes the rest of the line, and anything after ']' is ignored.
        line.name = part(TrimBlanks(body.substr(1, close == std::string_view::npos ? close : close - 1)));
    } else if (size_t eq = body.find('='); eq != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = part(TrimBlanks(body.substr(0, eq)));
        // Trimming happens before unquoting, so k = " x " keeps its inner blanks as " x ".
        line.value = part(Unquote(TrimBlanks(body.substr(eq + 1))));
    }
    return line;
}

IniFile IniFile::Parse(std::string_view input) { return Parse(std::string(input)); }

IniFile IniFile::Parse(std::string &&input) {
    IniFile file;
    file.text_ = std::move(input);
    std::string_view text = file.text_;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view raw = text.substr(pos, end - pos);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        // The line list is empty only for the first line, so the mark is looked for there alone;
        // lines store offsets rather than views, so returning the file by move keeps them valid.
        file.lines_.push_back(ParseLine(raw, pos, file.lines_.empty()));
        // A final LF adds no empty line, and Serialize adds an LF after each line, so "a\nb" comes
        // back as "a\nb\n".
        pos = nl == std::string_view::npos ? end : end + 1;
    }
    file.Index();
    return file;
}

void IniFile::Index() {
    blocks_.clear();
    blockByName_.clear();
    for (size_t n = 0; n < lines_.size(); ++n) {
        const Line &l = lines_[n];
        if (l.kind == LineKind::Section) {
            // A block ends at the next header; the last block keeps lines_.size() as its end.
            if (!blocks_.empty()) blocks_.back().end = n;
            blocks_.push_back(Block{n, lines_.size(), {}, {}});
            // emplace keeps the first block of a name, so later blocks of that name can't be found
            // by name.
            blockByName_.emplace(Fold(Name(l)), blocks_.size() - 1);
        }
        // A key before the first section belongs to none.
        if (l.kind != LineKind::Key || blocks_.empty()) continue;
        Block &b = blocks_.back();
        // Only a key name's first line in the block is entered, so keyOrder has no duplicates.
        if (b.keys.emplace(Fold(Name(l)), n).second) b.keyOrder.push_back(n);
    }
}

std::string IniFile::Serialize() const {
    std::string out;
    size_t total = 0;
    for (const Line &l : lines_) total += l.text.size + 1;
    out.reserve(total);
    for (const Line &l : lines_) {
        out += View(l.text);
        out += '\n';
    }
    return out;
}

const IniFile::Block *IniFile::FindBlock(std::string_view name) const {
    auto it = blockByName_.find(Fold(TrimBlanks(name)));
    return it == blockByName_.end() ? nullptr : &blocks_[it->second];
}

std::optional<size_t> IniFile::FindKeyLine(const Block &block, std::string_view key) const {
    auto it = block.keys.find(Fold(TrimBlanks(key)));
    if (it == block.keys.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string_view> IniFile::Find(std::string_view section, std::string_view key) const {
    const Block *b = FindBlock(section);
    if (!b) return std::nullopt;
    std::optional<size_t> line = FindKeyLine(*b, key);
    if (!line) return std::nullopt;
    return Value(lines_[*line]);
}

bool IniFile::HasSection(std::string_view section) const { return FindBlock(section) != nullptr; }

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> out;
    for (const auto &[key, value] : Entries(section)) out.emplace_back(key);
    return out;
}

std::vector<std::pair<std::string_view, std::string_view>> IniFile::Entries(std::string_view section) const {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    const Block *b = FindBlock(section);
    if (!b) return out;
    out.reserve(b->keyOrder.size());
    for (size_t line : b->keyOrder) {
        const Line &l = lines_[line];
        std::string_view name = Name(l);
        if (Listable(name)) out.emplace_back(name, Value(l));
    }
    return out;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    for (const Block &b : blocks_) {
        std::string_view name = Name(lines_[b.header]);
        // A later block whose folded name matches an earlier one fails this test and is not listed
        // again.
        if (Listable(name) && FindBlock(name) == &b) out.emplace_back(name);
    }
    return out;
}

void IniFile::Rebuild(const std::vector<Piece> &pieces) {
    // Lines kept keep what they were read as; only their place moves. (A
    // line whose text ends in CR, read from a CR CR LF ending, would read
    // otherwise from the joined text.)
    std::string text;
    size_t total = 0;
    // Each piece needs one extra byte for the LF added after it.
    for (const Piece &p : pieces) total += (p.kept ? p.kept->text.size : p.fresh.size()) + 1;
    text.reserve(total);
    std::vector<Line> lines;
    lines.reserve(pieces.size());
    for (const Piece &p : pieces) {
        size_t at = text.size();
        if (p.kept) {
            text += View(p.kept->text);
            lines.push_back(*p.kept);
            // Name and value spans are relative to the line, so only the line's start offset has
            // to move.
            lines.back().text.at = at;
        } else {
            text += p.fresh;
            lines.push_back(ParseLine(p.fresh, at, false));
        }
        text += '\n';
    }
    text_ = std::move(text);
    // Kept pieces point into the old lines_, which is released only here, after every copy has
    // been made.
    lines_ = std::move(lines);
    Index();
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    std::string fresh = FormatKeyLine(key, value);
    std::vector<Piece> pieces;
    pieces.reserve(lines_.size() + 3);
    for (const Line &l : lines_) pieces.push_back(Piece{&l, {}});
    if (const Block *b = FindBlock(section)) {
        if (std::optional<size_t> old = FindKeyLine(*b, key)) {
            // Nothing is rebuilt when the line would stay identical, so earlier views remain
            // usable.
            if (View(lines_[*old].text) == fresh) return false;
            pieces[*old] = Piece{nullptr, fresh};
        } else {
            // A new key goes after the section's last entry, so comments and
            // blank lines that lead into the next section stay with it.
            size_t at = b->header + 1;
            // Example: header at 3, keys at 4 and 6, blank at 7, comment at 8, end 9: at becomes
            // 7.
            for (size_t i = b->header + 1; i < b->end; ++i)
                if (lines_[i].kind == LineKind::Key || lines_[i].kind == LineKind::Other) at = i + 1;
            pieces.insert(pieces.begin() + long(at), Piece{nullptr, fresh});
        }
        Rebuild(pieces);
        return true;
    }
    // A blank line separates the new section from the file's last line unless that line is already
    // blank; an empty file gets the header as its first line.
    if (!lines_.empty() && lines_.back().kind != LineKind::Blank) pieces.push_back(Piece{nullptr, {}});
    std::string header = "[" + std::string(section) + "]";
    pieces.push_back(Piece{nullptr, header});
    pieces.push_back(Piece{nullptr, fresh});
    Rebuild(pieces);
    return true;
}

bool IniFile::EraseKey(std::string_view section, std::string_view key) {
    const Block *b = FindBlock(section);
    if (!b) return false;
    // Every line of the name goes, or a later duplicate would take its place.
    key = TrimBlanks(key);
    std::vector<Piece> kept;
    kept.reserve(lines_.size());
    bool changed = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line &l = lines_[i];
        // Only the lines of the block that FindBlock returns are checked.
        bool inBlock = i > b->header && i < b->end;
        if (inBlock && l.kind == LineKind::Key && EqualFolded(Name(l), key)) {
            changed = true;
            continue;
        }
        kept.push_back(Piece{&l, {}});
    }
    if (changed) Rebuild(kept);
    return changed;
}

bool IniFile::EraseSection(std::string_view section) {
    // Every block of the name goes, so that a deleted section cannot come
    // back from a later block of the same name.
    section = TrimBlanks(section);
    std::vector<Piece> kept;
    kept.reserve(lines_.size());
    bool changed = false, dropping = false;
    for (const Line &l : lines_) {
        // The flag changes only at headers, so lines before the first header are always kept, and
        // comments inside a dropped block go with it.
        if (l.kind == LineKind::Section) dropping = EqualFolded(Name(l), section);
        if (dropping) {
            changed = true;
            continue;
        }
        kept.push_back(Piece{&l, {}});
    }
    if (changed) Rebuild(kept);
    return changed;
}

std::string FormatKeyLine(std::string_view key, std::string_view value) {
    // A value of 'x' is written as "'x'", so Unquote gives back 'x'; an empty value is never
    // quoted.
    bool quote = !value.empty() &&
                 (IsBlank(value.front()) || IsBlank(value.back()) ||
                  (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()));
    std::string line(key);
    line += '=';
    if (quote) line += '"';
    line += value;
    if (quote) line += '"';
    return line;
}

}  // namespace win16::kernel
