// Guest strings and byte ranges read and written for the system-call knowledge through the
// virtual TLB's peeks and pokes: no handler runs, no guest exception is raised, and a page
// without direct memory ends the string or the copy.
#pragma once

#include <cstdint>
#include <string>

// The bytes up to a zero byte, `limit` bytes or such a page, whichever comes first.
std::string eePeekString(uint32_t address, size_t limit);
// The number of bytes copied.
uint32_t eePeekBytes(uint32_t address, void* destination, uint32_t count);
uint32_t eePokeBytes(uint32_t address, const void* source, uint32_t count);
