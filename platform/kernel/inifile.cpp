#include "inifile.h"

#include "text.h"

namespace win16::kernel {

namespace {

bool IsQuote(char c) { return c == '"' || c == '\''; }

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

// A list ends each name with a NUL and itself with an empty name, so an
// empty name or one holding a NUL (a damaged file) would cut the list short
// or name something that does not exist: such a name is left out.
bool Listable(const std::string &name) { return !name.empty() && name.find('\0') == std::string::npos; }

}  // namespace

IniFile::Line IniFile::ParseLine(std::string text, bool first) {
    Line line{LineKind::Other, std::move(text), {}, {}};
    std::string_view body = line.text;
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
        line.name = std::string(TrimBlanks(body.substr(1, close == std::string_view::npos ? close : close - 1)));
    } else if (size_t eq = body.find('='); eq != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = std::string(TrimBlanks(body.substr(0, eq)));
        line.value = std::string(Unquote(TrimBlanks(body.substr(eq + 1))));
    }
    return line;
}

IniFile IniFile::Parse(std::string_view text) {
    IniFile file;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        file.lines_.push_back(ParseLine(std::string(raw), file.lines_.empty()));
    }
    file.Reindex();
    return file;
}

std::string IniFile::Serialize() const {
    std::string out;
    size_t total = 0;
    for (const Line &l : lines_) total += l.text.size() + 1;
    out.reserve(total);
    for (const Line &l : lines_) {
        out += l.text;
        out += '\n';
    }
    return out;
}

void IniFile::Reindex() {
    sections_.clear();
    byName_.clear();
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line &l = lines_[i];
        if (l.kind == LineKind::Section) {
            if (!sections_.empty()) sections_.back().end = i;
            sections_.push_back(Section{i, lines_.size(), {}, {}});
            byName_.emplace(Fold(l.name), sections_.size() - 1);
        } else if (l.kind == LineKind::Key && !sections_.empty()) {
            Section &s = sections_.back();
            if (s.keys.emplace(Fold(l.name), i).second) s.keyOrder.push_back(i);
        }
    }
}

const IniFile::Section *IniFile::FindSection(std::string_view name) const {
    auto it = byName_.find(Fold(TrimBlanks(name)));
    return it == byName_.end() ? nullptr : &sections_[it->second];
}

const std::string *IniFile::Find(std::string_view section, std::string_view key) const {
    const Section *s = FindSection(section);
    if (!s) return nullptr;
    auto it = s->keys.find(Fold(TrimBlanks(key)));
    return it == s->keys.end() ? nullptr : &lines_[it->second].value;
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section *s = FindSection(section))
        for (size_t i : s->keyOrder)
            if (Listable(lines_[i].name)) out.push_back(lines_[i].name);
    return out;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    for (const Section &s : sections_) {
        const std::string &name = lines_[s.header].name;
        auto it = byName_.find(Fold(name));
        if (Listable(name) && &sections_[it->second] == &s) out.push_back(name);
    }
    return out;
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    Line fresh = ParseLine(FormatKeyLine(key, value), false);
    if (const Section *s = FindSection(section)) {
        auto it = s->keys.find(Fold(key));
        if (it != s->keys.end()) {
            Line &old = lines_[it->second];
            if (old.text == fresh.text) return false;
            old = std::move(fresh);
            Reindex();
            return true;
        }
        // A new key goes after the section's last entry, so comments and
        // blank lines that lead into the next section stay with it.
        size_t at = s->header + 1;
        for (size_t i = s->header + 1; i < s->end; ++i)
            if (lines_[i].kind == LineKind::Key || lines_[i].kind == LineKind::Other) at = i + 1;
        lines_.insert(lines_.begin() + long(at), std::move(fresh));
        Reindex();
        return true;
    }
    if (!lines_.empty() && lines_.back().kind != LineKind::Blank)
        lines_.push_back(Line{LineKind::Blank, {}, {}, {}});
    lines_.push_back(ParseLine("[" + std::string(section) + "]", false));
    lines_.push_back(std::move(fresh));
    Reindex();
    return true;
}

bool IniFile::EraseKey(std::string_view section, std::string_view key) {
    const Section *s = FindSection(section);
    if (!s) return false;
    // Every line of the name goes, or a later duplicate would take its place.
    std::string folded = Fold(TrimBlanks(key));
    std::vector<Line> kept;
    bool changed = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        bool inSection = i > s->header && i < s->end;
        if (inSection && lines_[i].kind == LineKind::Key && Fold(lines_[i].name) == folded) {
            changed = true;
            continue;
        }
        kept.push_back(std::move(lines_[i]));
    }
    lines_ = std::move(kept);
    Reindex();
    return changed;
}

bool IniFile::EraseSection(std::string_view section) {
    // Every block of the name goes, so that a deleted section cannot come
    // back from a later block of the same name.
    std::string folded = Fold(TrimBlanks(section));
    std::vector<Line> kept;
    bool changed = false, dropping = false;
    for (Line &l : lines_) {
        if (l.kind == LineKind::Section) dropping = Fold(l.name) == folded;
        if (dropping) {
            changed = true;
            continue;
        }
        kept.push_back(std::move(l));
    }
    lines_ = std::move(kept);
    Reindex();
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
