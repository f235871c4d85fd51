// Where a profile file name leads: a name without a directory part lies in
// the Windows directory; a name that does not exist as written but matches
// an existing file when letter case is ignored names that file.
#pragma once

#include <sys/stat.h>

#include <string>

namespace win16::kernel {

// The full path for file (empty for a null or empty name). When the file
// exists, *st receives its status and *exists is set.
std::string ResolveProfilePath(const char *file, struct stat *st, bool *exists);

}  // namespace win16::kernel
