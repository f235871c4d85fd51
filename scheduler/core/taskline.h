// The task line: the value of one [Tasks] entry, written and read back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/task.h"

inline constexpr size_t kMaxTaskLine = 254;  // the longest line one read gives back

std::string FormatTaskLine(const TaskEntry &entry);
// The same with this command in place of the entry's.
std::string FormatTaskLine(const TaskEntry &entry, std::string_view command);

// Converts a line as read from the file into the entry's fields (the title
// stays as it is): 1 when all nine fields convert, else 0. An empty command
// converts (meta tasks without an argument are stored that way).
int ParseTaskLine(const char *line, TaskEntry *entry);
// The same for a line held elsewhere; it ends at its first NUL, as a read
// into a buffer would end it.
int ParseTaskLine(std::string_view line, TaskEntry *entry);
// The same leaving entry's command as it is: *command is the command, a view
// into line.
int ParseTaskLine(std::string_view line, TaskEntry *entry, std::string_view *command);
