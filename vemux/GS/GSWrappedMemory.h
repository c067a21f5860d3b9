#pragma once

#include <cstddef>

// Reserves size x repeat bytes of address space and maps one shared section of size bytes into
// it repeat times back to back, so byte k and byte k + size are the same memory. Returns null on
// failure after logging why. size must be a multiple of the page size.
void* GSAllocateWrappedMemory(size_t size, size_t repeat);

// Unmaps the views and releases the range obtained from GSAllocateWrappedMemory.
void GSFreeWrappedMemory(void* base, size_t size, size_t repeat);
