// Whole-file replacement that a crash or a concurrent writer cannot tear:
// writers serialise on an flock of a lock file beside the file, write a
// temporary file in the same directory, fsync it and rename it over.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "win16/kernel.h"

namespace win16::kernel {

// The layer's own code names them as its own.
using win16::FileLock;
using win16::ReadFileText;
using win16::ReplaceFile;

// Reads everything left in an open file.
bool ReadAll(int fd, std::string *text);

// Writes text to path unless the file exists already; safe against another
// process doing the same at the same moment.
bool CreateFileOnce(const std::string &path, std::string_view text, std::string *error);

}  // namespace win16::kernel
