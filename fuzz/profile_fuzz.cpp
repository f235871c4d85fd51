// Any bytes as a profile file: parsing, listing, looking up and editing
// never go out of bounds, and every name a list gives can be looked up.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "inifile.h"

using win16::kernel::IniFile;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    IniFile file = IniFile::Parse(text);
    std::vector<std::string> sections = file.Sections();
    for (const std::string &section : sections) {
        Check(file.HasSection(section));
        std::vector<std::string> keys = file.Keys(section);
        auto entries = file.Entries(section);
        Check(entries.size() == keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            Check(entries[i].first == keys[i] && file.Find(section, keys[i]) == entries[i].second);
    }
    // What is written out reads in again.
    IniFile again = IniFile::Parse(file.Serialize());
    for (const std::string &section : again.Sections())
        for (const std::string &key : again.Keys(section)) Check(again.Find(section, key).has_value());
    // Edits through the profile functions' names and values.
    const std::string section = sections.empty() ? std::string("Fuzz") : sections.front();
    file.Set(section, "Fuzz Key", " padded value ");
    std::optional<std::string_view> value = file.Find(section, "FUZZ KEY");
    Check(value && *value == " padded value ");
    Check(file.EraseKey(section, "fuzz key"));
    Check(!file.Find(section, "Fuzz Key"));
    if (!sections.empty()) {
        Check(file.EraseSection(sections.back()));
        Check(!file.HasSection(sections.back()));
    }
    IniFile::Parse(file.Serialize());
    return 0;
}
