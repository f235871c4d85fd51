// A WinExec command line split into the words of the program's arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win16::kernel {

enum class CommandLineError {
    None,
    Empty,
    UnbalancedQuote,
};

// Words are separated by blanks and tabs; double quotes group blanks into a
// word and are removed ("" alone is an empty word).
CommandLineError SplitCommandLine(std::string_view line, std::vector<std::string> *words);
// Only the first of those words (the program); the rest of the line is
// read just for whether it splits, so the answer is SplitCommandLine's.
CommandLineError FirstCommandWord(std::string_view line, std::string *word);

const char *CommandLineErrorText(CommandLineError error);

}  // namespace win16::kernel
