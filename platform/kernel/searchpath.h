// The places a bare file or program name is looked for.
#pragma once

#include <string>
#include <vector>

namespace win16::kernel {

// Directory of the running program (from /proc/self/exe); empty if unknown.
std::string ProgramDirectory();

// The directories of $PATH in order; an empty entry means the current
// directory, as for the shell. Empty when PATH is unset.
std::vector<std::string> PathDirectories();

// The current directory; empty if it cannot be named.
std::string CurrentDirectory();

// dir + "/" + name without doubling the slash of "/".
std::string JoinPath(const std::string &dir, const std::string &name);

}  // namespace win16::kernel
