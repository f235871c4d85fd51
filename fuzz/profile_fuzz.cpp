// Any bytes as a profile file: parsing, listing, looking up and editing
// never go out of bounds, and every name a list gives can be looked up.
#include <cstdint>
#include <cstdlib>
#include <string_view>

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
        for (const std::string &key : file.Keys(section)) Check(file.Find(section, key) != nullptr);
    }
    // What is written out reads in again.
    IniFile again = IniFile::Parse(file.Serialize());
    for (const std::string &section : again.Sections())
        for (const std::string &key : again.Keys(section)) Check(again.Find(section, key) != nullptr);
    // Edits through the profile functions' names and values.
    const std::string section = sections.empty() ? std::string("Fuzz") : sections.front();
    file.Set(section, "Fuzz Key", " padded value ");
    const std::string *value = file.Find(section, "FUZZ KEY");
    Check(value != nullptr && *value == " padded value ");
    Check(file.EraseKey(section, "fuzz key"));
    Check(file.Find(section, "Fuzz Key") == nullptr);
    if (!sections.empty()) {
        Check(file.EraseSection(sections.back()));
        Check(!file.HasSection(sections.back()));
    }
    IniFile::Parse(file.Serialize());
    return 0;
}
