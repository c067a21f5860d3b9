#pragma once

#include <cstddef>

// A base that makes every object of a derived class, on the heap too, aligned to `Alignment`
// bytes (the class's alignment is at least that of its bases).
template <size_t Alignment>
class alignas(Alignment) GSAlignedClass
{
};
