// The task line: the value of one [Tasks] entry, written and read back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/task.h"

inline constexpr size_t kMaxTaskLine = 254;  // the longest line one read gives back

std::string FormatTaskLine(const TaskEntry &entry);

// Converts a line as read from the file into the entry's fields (the title
// stays as it is): 1 when all nine fields convert, else 0. An empty command
// (nothing after the seventh comma) converts only when emptyCommand allows
// it: a meta task's keyword decides what it needs, a program task without
// its program is bogus. The line ends at its first NUL, as a read into a
// buffer would end it.
int ParseTaskLine(std::string_view line, TaskEntry *entry, bool emptyCommand = false);
