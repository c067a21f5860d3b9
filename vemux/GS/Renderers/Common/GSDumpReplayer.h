#pragma once

#include <cstdint>

namespace GSDumpReplayer {

uint32_t GetFrameNumber();
uint32_t RemainingLoops();

} // namespace GSDumpReplayer
