#pragma once

#include <cstdint>

namespace D3D {

// The renderer type the automatic renderer setting stands for on this machine.
uint8_t PickAutomaticRenderer();

} // namespace D3D
