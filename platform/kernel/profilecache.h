// Parsed profile files kept in memory. A file is read again only when its
// inode, size, modification or change time differ from the copy's, so a
// thousand reads of one file read it once.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "inifile.h"

namespace win16::kernel {

// The content of path (an empty file when it is missing or unreadable).
// st: the path's status when the caller has just taken it, else null.
std::shared_ptr<const IniFile> CachedProfile(const std::string &path, const struct stat *st);

// Records file as the content of path as it is now on disk; called by a
// writer that still holds the file's lock.
void RememberProfile(const std::string &path, std::shared_ptr<const IniFile> file);

// Drops every copy, so the next read of each file goes to the disk.
void ForgetProfiles();

}  // namespace win16::kernel
