#pragma once

#include <cstddef>

class Error;

// Memory with a descriptor, from which SharedMemoryMappingArea::Map places views: every view of
// one file is the same memory.
namespace SharedMemoryFile {

// A file of `size` zero bytes; `name` shows in process listings. Returns the descriptor, or -1.
int Create(const char* name, size_t size, Error* error);
// Makes [offset, offset + size) zero again and gives its memory back to the system; every view
// reads zeros there afterwards. Offset and size are whole pages. False when the system refuses.
bool ZeroRange(int fd, size_t offset, size_t size);
// Views already mapped keep the memory alive after the descriptor is closed.
void Close(int fd);

} // namespace SharedMemoryFile
