#pragma once

#include <cstdint>

// Field codes of GS registers and of the primitive classes the draw code compares against.

// Primitive classes (kGSPrimClass maps each PRIM type to one).
namespace GSPrimClass
{
constexpr uint32_t Point = 0;
constexpr uint32_t Line = 1;
constexpr uint32_t Triangle = 2;
constexpr uint32_t Sprite = 3;
} // namespace GSPrimClass

// Texture wrap modes of CLAMP (WMS, WMT).
namespace GSWrapMode
{
constexpr uint32_t Repeat = 0;
constexpr uint32_t Clamp = 1;
constexpr uint32_t RegionClamp = 2;
constexpr uint32_t RegionRepeat = 3;
} // namespace GSWrapMode

// Texture functions of TEX0 (TFX).
namespace GSTexFunction
{
constexpr uint32_t Modulate = 0;
constexpr uint32_t Decal = 1;
} // namespace GSTexFunction

// Bit of the vertex range tracker's equal-component mask (GSVertexRangeEq): every vertex has the
// first vertex's Q.
constexpr uint32_t kGSEqualQ = 1u << 22;
