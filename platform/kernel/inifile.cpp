#include "inifile.h"

#include <cstring>

#include "text.h"

namespace win16::kernel {

namespace {

bool IsQuote(char c) { return c == '"' || c == '\''; }

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}


// Eight bytes at once with ASCII capitals made small: a byte gains 0x20
// when it lies in 'A'..'Z', every other byte stays as it is.
uint64_t FoldWord(uint64_t x) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    uint64_t heptets = x & (0x7f * kOnes);
    uint64_t fromA = heptets + (0x80 - 'A') * kOnes;     // top bit: at least 'A'
    uint64_t pastZ = heptets + (0x80 - 'Z' - 1) * kOnes;  // top bit: beyond 'Z'
    uint64_t capitals = fromA & ~pastZ & ~x & (0x80 * kOnes);
    return x | (capitals >> 2);
}

// The bytes of s from i on (fewer than eight) in the low end of a word,
// zeros above: read by whole loads, since a copy of a variable length
// costs a call and stalls the load that follows it.
uint64_t TailWord(std::string_view s, size_t i) {
    const char *p = s.data();
    size_t n = s.size(), rest = n - i;
    auto load = [](const char *at, auto word) {
        memcpy(&word, at, sizeof word);
        return uint64_t(word);
    };
    if (n >= 8) return load(p + n - 8, uint64_t{}) >> (8 * (8 - rest));
    // The whole name is shorter than a word: two loads that may overlap
    // (an overlapping byte is the same byte in both).
    if (n >= 4) return load(p, uint32_t{}) | load(p + n - 4, uint32_t{}) << (8 * (n - 4));
    return uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << (8 * (n / 2)) |
           uint64_t(uint8_t(p[n - 1])) << (8 * (n - 1));
}

// A hash of the folded name, so names that differ only in letter case meet
// in one chain; a word at a time, since every key of a file is hashed.
uint64_t FoldedHash(std::string_view s, uint64_t seed) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    uint64_t h = (seed + s.size()) * kMul;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        memcpy(&w, s.data() + i, 8);
        h = (h ^ FoldWord(w)) * kMul;
        h ^= h >> 29;
    }
    if (i < s.size()) {
        h = (h ^ FoldWord(TailWord(s, i))) * kMul;
        h ^= h >> 29;
    }
    // Low bits choose the slot: fold the high ones in.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    return h ^ (h >> 33);
}

uint32_t Tag(uint64_t hash) { return uint32_t(hash >> 32); }

size_t TableSize(size_t entries) {
    size_t size = 8;
    while (size < entries * 2) size *= 2;
    return size;
}

}  // namespace

IniFile::Line IniFile::ParseLine(std::string_view raw, size_t at, bool first) {
    auto part = [raw](std::string_view v) { return Span{size_t(v.data() - raw.data()), v.size()}; };
    Line line{LineKind::Other, kNoBlock, Span{at, raw.size()}, {}, {}};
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
        line.name = part(TrimBlanks(body.substr(1, close == std::string_view::npos ? close : close - 1)));
    } else if (size_t eq = body.find('='); eq != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = part(TrimBlanks(body.substr(0, eq)));
        line.value = part(Unquote(TrimBlanks(body.substr(eq + 1))));
    }
    return line;
}

IniFile IniFile::Parse(std::string_view input) { return Parse(std::string(input)); }

IniFile IniFile::Parse(std::string &&input, const IniFile *before) {
    IniFile file;
    file.text_ = std::move(input);
    std::string_view text = file.text_;
    file.hasNul_ = text.find('\0') != std::string_view::npos;
    // Profile lines are seldom shorter; a file of shorter ones grows the
    // table a few times.
    file.lines_.reserve(text.size() / 32 + 8);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view raw = text.substr(pos, end - pos);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        file.lines_.push_back(ParseLine(raw, pos, file.lines_.empty()));
        pos = nl == std::string_view::npos ? end : end + 1;
    }
    if (!before || !file.IndexLike(*before)) file.Index();
    return file;
}

bool IniFile::IndexLike(const IniFile &before) {
    if (before.lines_.size() != lines_.size()) return false;
    for (size_t n = 0; n < lines_.size(); ++n) {
        const Line &l = lines_[n], &b = before.lines_[n];
        if (l.kind != b.kind) return false;
        if ((l.kind == LineKind::Key || l.kind == LineKind::Section) && Name(l) != before.Name(b))
            return false;
    }
    // The same names in the same places: the same blocks, hashes and first
    // lines of each name, so every part of the index holds as it is.
    for (size_t n = 0; n < lines_.size(); ++n) lines_[n].block = before.lines_[n].block;
    blocks_ = before.blocks_;
    keyOrder_ = before.keyOrder_;
    blockSlots_ = before.blockSlots_;
    keySlots_ = before.keySlots_;
    return true;
}

void IniFile::Index() {
    blocks_.clear();
    keyOrder_.clear();
    // One walk places every line in its block and every key in the table,
    // sized for the most keys the lines could hold.
    keySlots_.assign(TableSize(lines_.size()), Slot{});
    keyOrder_.reserve(lines_.size());
    size_t mask = keySlots_.size() - 1;
    for (size_t n = 0; n < lines_.size(); ++n) {
        Line &l = lines_[n];
        if (l.kind == LineKind::Section) {
            if (!blocks_.empty()) blocks_.back().end = n;
            blocks_.push_back(Block{n, lines_.size(), keyOrder_.size(), 0});
        }
        l.block = blocks_.empty() ? kNoBlock : uint32_t(blocks_.size() - 1);
        if (l.kind != LineKind::Key || l.block == kNoBlock) continue;
        std::string_view name = Name(l);
        uint64_t hash = FoldedHash(name, l.block);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = keySlots_[i];
            if (slot.index == 0) {
                slot = Slot{Tag(hash), uint32_t(n + 1)};
                ++blocks_.back().keyCount;
                keyOrder_.push_back(uint32_t(n));
                break;
            }
            if (slot.tag != Tag(hash)) continue;
            const Line &other = lines_[slot.index - 1];
            if (other.block == l.block && EqualFolded(Name(other), name)) break;
        }
    }

    blockSlots_.assign(TableSize(blocks_.size()), Slot{});
    mask = blockSlots_.size() - 1;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        std::string_view name = Name(lines_[blocks_[b].header]);
        uint64_t hash = FoldedHash(name, 0);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = blockSlots_[i];
            if (slot.index == 0) {
                slot = Slot{Tag(hash), uint32_t(b + 1)};
                break;
            }
            if (slot.tag == Tag(hash) && EqualFolded(Name(lines_[blocks_[slot.index - 1].header]), name))
                break;
        }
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
    if (blockSlots_.empty()) return nullptr;  // a file made empty, never parsed
    name = TrimBlanks(name);
    uint64_t hash = FoldedHash(name, 0);
    size_t mask = blockSlots_.size() - 1;
    for (size_t i = hash & mask; blockSlots_[i].index != 0; i = (i + 1) & mask) {
        if (blockSlots_[i].tag != Tag(hash)) continue;
        const Block &b = blocks_[blockSlots_[i].index - 1];
        if (EqualFolded(Name(lines_[b.header]), name)) return &b;
    }
    return nullptr;
}

std::optional<size_t> IniFile::FindKeyLine(const Block &block, std::string_view key) const {
    key = TrimBlanks(key);
    uint32_t index = uint32_t(&block - blocks_.data());
    uint64_t hash = FoldedHash(key, index);
    size_t mask = keySlots_.size() - 1;
    for (size_t i = hash & mask; keySlots_[i].index != 0; i = (i + 1) & mask) {
        if (keySlots_[i].tag != Tag(hash)) continue;
        const Line &l = lines_[keySlots_[i].index - 1];
        if (l.block == index && EqualFolded(Name(l), key)) return keySlots_[i].index - 1;
    }
    return std::nullopt;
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
    out.reserve(b->keyCount);
    for (size_t k = b->firstKey; k < b->firstKey + b->keyCount; ++k) {
        const Line &l = lines_[keyOrder_[k]];
        std::string_view name = Name(l);
        if (Listable(name)) out.emplace_back(name, Value(l));
    }
    return out;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    for (const Block &b : blocks_) {
        std::string_view name = Name(lines_[b.header]);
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
    for (const Piece &p : pieces) total += (p.kept ? p.kept->text.size : p.fresh.size()) + 1;
    text.reserve(total);
    std::vector<Line> lines;
    lines.reserve(pieces.size());
    for (const Piece &p : pieces) {
        size_t at = text.size();
        if (p.kept) {
            text += View(p.kept->text);
            lines.push_back(*p.kept);
            lines.back().text.at = at;
        } else {
            text += p.fresh;
            lines.push_back(ParseLine(p.fresh, at, false));
        }
        text += '\n';
    }
    text_ = std::move(text);
    hasNul_ = text_.find('\0') != std::string::npos;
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
            if (View(lines_[*old].text) == fresh) return false;
            pieces[*old] = Piece{nullptr, fresh};
        } else {
            // A new key goes after the section's last entry, so comments and
            // blank lines that lead into the next section stay with it.
            size_t at = b->header + 1;
            for (size_t i = b->header + 1; i < b->end; ++i)
                if (lines_[i].kind == LineKind::Key || lines_[i].kind == LineKind::Other) at = i + 1;
            pieces.insert(pieces.begin() + long(at), Piece{nullptr, fresh});
        }
        Rebuild(pieces);
        return true;
    }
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
