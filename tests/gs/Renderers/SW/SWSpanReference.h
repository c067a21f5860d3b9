#pragma once

// A plain model of the untextured pixel pipeline of one span and of the setup of one primitive,
// written pixel by pixel from the hardware rules, that the drawing functions are compared to.

#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"

#include <cstdint>

namespace VEMUX_ISA {

// Draws the span into vm (4 MiB, addressed modulo its size) as the selector in
// local.global->sel says; textured selectors are not modelled.
void ReferenceDrawScanline(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan,
                           const SWScanlineLocals& local, uint8_t* vm);

// Fills what the setup of a primitive under the selector prepares, and nothing else.
void ReferenceSetupPrim(uint64_t selector, const GSVertexSW* vertex, const uint16_t* index, const GSVertexSW& dscan,
                        SWScanlineLocals& local);

// The `count` bits of the selector from bit `lo` on.
uint32_t SelectorField(uint64_t sel, int lo, int count);

// Truncation toward zero; NaN and values outside the range give the lowest value.
int32_t ReferenceTruncate32(double x);
int64_t ReferenceTruncate64(double x);

} // namespace VEMUX_ISA
