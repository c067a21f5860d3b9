#pragma once

#include <cstdint>

// The CPU half of contrast-adaptive sharpening: the two constant vectors its compute shader
// reads, as the sharpening headers' set-up defines them. Sizes are in pixels; sharpness runs from
// 0 (least ringing) to 1 (most) and is clamped to that range.
void FfxCasSetup(uint32_t const0[4], uint32_t const1[4], float sharpness, float input_width, float input_height,
                 float output_width, float output_height);

// A float as a 16-bit half, rounded toward zero as the set-up's own conversion does. Values that
// fall below the half range become zero; values beyond it become infinity.
uint16_t FfxHalfFromFloat(float value);
