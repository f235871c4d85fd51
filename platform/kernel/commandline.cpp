#include "commandline.h"

#include "text.h"

namespace win16::kernel {

namespace {

const char *const kCommandLineErrorText[] = {
    "",
    "The command line is empty",
    "A double quote in the command line is not closed",
};

}  // namespace

CommandLineError SplitCommandLine(std::string_view line, std::vector<std::string> *words) {
    words->clear();
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (IsBlank(c) && !quoted) {
            if (inWord) words->push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) return CommandLineError::UnbalancedQuote;
    if (inWord) words->push_back(std::move(word));
    return words->empty() ? CommandLineError::Empty : CommandLineError::None;
}

const char *CommandLineErrorText(CommandLineError error) { return kCommandLineErrorText[int(error)]; }

}  // namespace win16::kernel
