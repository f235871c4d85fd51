// The task line: the value of one [Tasks] entry, written and read back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/task.h"

inline constexpr size_t kMaxTaskLine = 254;  // the longest line one read gives back

std::string FormatTaskLine(const TaskEntry &entry);

// Converts a line as read from the file into the entry's fields (the title
// stays as it is): 1 when all nine fields convert, else 0, also when the
// command is empty. The line ends at its first NUL, as a read into a buffer
// would end it.
int ParseTaskLine(std::string_view line, TaskEntry *entry);
