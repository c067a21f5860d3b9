#pragma once

#include <cstdint>
#include <sys/stat.h>

// What the file-system operations read from a stat result.
namespace FileStat {

// The birth time where the file system records one, otherwise the last status change. The
// arguments name the entry as for statx.
int64_t CreationTime(int dir_fd, const char* path, int flags, const struct stat& st);
// Read-only in the sense of a file attribute: nobody has write permission.
bool IsReadOnly(const struct stat& st);

} // namespace FileStat
