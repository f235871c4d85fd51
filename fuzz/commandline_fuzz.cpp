// Any text as a WinExec command line: splitting never goes out of bounds,
// and words quoted and joined again split into the same words.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commandline.h"

using namespace win16::kernel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view line(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> words;
    CommandLineError error = SplitCommandLine(line, &words);
    if (CommandLineErrorText(error) == nullptr) std::abort();
    // Keeping only the first word reads the line the same way.
    std::string first;
    if (FirstCommandWord(line, &first) != error) std::abort();
    if (error == CommandLineError::None && first != words[0]) std::abort();
    if (error != CommandLineError::None) return 0;
    std::string joined;
    for (const std::string &w : words) {
        if (w.find('"') != std::string::npos) std::abort();
        joined += (joined.empty() ? "\"" : " \"") + w + "\"";
    }
    std::vector<std::string> again;
    if (SplitCommandLine(joined, &again) != CommandLineError::None || again != words) std::abort();
    return 0;
}
