#include "commandline.h"

#include <algorithm>

#include "text.h"

namespace win16::kernel {

namespace {

const char *const kCommandLineErrorText[] = {
    "",
    "The command line is empty",
    "A double quote in the command line is not closed",
};

// Gathers each word in *word and hands it to add until add answers false;
// then only the quotes of the rest of the line matter.
template <typename Add>
CommandLineError Split(std::string_view line, std::string *word, Add add) {
    word->clear();
    bool inWord = false, quoted = false, any = false;
    size_t i = 0, n = line.size();
    while (i < n) {
        char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
            ++i;
        } else if (IsBlank(c) && !quoted) {
            if (inWord) {
                any = true;
                if (!add()) {
                    // Enough words: whether the line splits depends on its quotes alone.
                    bool open = std::count(line.begin() + long(i), line.end(), '"') % 2 != 0;
                    return open ? CommandLineError::UnbalancedQuote : CommandLineError::None;
                }
            }
            word->clear();
            inWord = false;
            ++i;
        } else {
            // A run of ordinary characters at once.
            size_t j = i + 1;
            while (j < n && line[j] != '"' && (quoted || !IsBlank(line[j]))) ++j;
            word->append(line.substr(i, j - i));
            inWord = true;
            i = j;
        }
    }
    if (quoted) return CommandLineError::UnbalancedQuote;
    if (inWord) {
        any = true;
        add();
    }
    return any ? CommandLineError::None : CommandLineError::Empty;
}

}  // namespace

CommandLineError SplitCommandLine(std::string_view line, std::vector<std::string> *words) {
    words->clear();
    std::vector<std::string> found;
    std::string word;
    CommandLineError error = Split(line, &word, [&] {
        found.push_back(word);
        return true;
    });
    if (error == CommandLineError::None) *words = std::move(found);
    return error;
}

CommandLineError FirstCommandWord(std::string_view line, std::string *word) {
    // Gathered in place, so a caller's string is reused from line to line.
    CommandLineError error = Split(line, word, [] { return false; });
    if (error != CommandLineError::None) word->clear();
    return error;
}

const char *CommandLineErrorText(CommandLineError error) { return kCommandLineErrorText[int(error)]; }

}  // namespace win16::kernel
