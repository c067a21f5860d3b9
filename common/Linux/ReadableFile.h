#pragma once

struct stat;

// Opening an entry for reading without waiting in the open itself.
namespace FileSystem {

// Opens an existing entry for reading. The open never waits (an ordinary open of a FIFO waits
// for a writer); only a regular file, or a block device where `block_device_too` allows one, is
// kept, and its descriptor then blocks as usual and is closed on exec. Returns the descriptor
// with its status in `st`, or -1 with `*open_errno` set to the failed call's errno, or to 0 when
// the entry is of another kind.
int OpenReadableDescriptor(const char* path, bool block_device_too, struct stat* st, int* open_errno);

} // namespace FileSystem
