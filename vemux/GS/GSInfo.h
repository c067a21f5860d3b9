#pragma once

#include <cstdint>

// Names of GS register values and formats, and the relations between pixel storage formats.
namespace GSInfo
{
const char* PsmName(uint32_t psm);
const char* AlphaTestName(uint32_t atst);
const char* AlphaFailName(uint32_t afail);
const char* WrapModeName(uint32_t wm);
const char* DepthTestName(uint32_t ztst);
const char* PrimTypeName(uint32_t prim);
const char* PrimClassName(uint32_t prim_class);
const char* MagFilterName(uint32_t mmag);
const char* MinFilterName(uint32_t mmin);
const char* LodMethodName(uint32_t lcm);
const char* ScanMaskName(uint32_t msk);
const char* DestAlphaModeName(uint32_t datm);
const char* TexFunctionName(uint32_t tfx);
const char* TexColorComponentName(uint32_t tcc);
const char* PrimSourceName(uint32_t ac);
const char* PerfCounterName(uint32_t index, bool hardware);

// Formats that hold the same kind of pixel.
bool FormatsCompatible(uint32_t spsm, uint32_t dpsm);
// Formats that have some bit of the 32-bit word in common.
bool FormatsShareChannels(uint32_t spsm, uint32_t dpsm);
bool SameBaseAndShareChannels(uint32_t sbp, uint32_t spsm, uint32_t dbp, uint32_t dpsm);
// Formats that lay pixels out identically.
bool FormatsSameSwizzle(uint32_t spsm, uint32_t dpsm);
// The formats that share no bit with psm, one bit per PSM.
uint64_t SharedChannelsRow(uint32_t psm);
bool RowSharesChannels(uint32_t psm, uint64_t row);

// Colour channels a format keeps: bit 0 red, 1 green, 2 blue, 3 alpha.
uint32_t PsmChannelMask(uint32_t psm);
// The channels a frame write in psm changes under the frame mask FBMSK.
uint32_t PsmWrittenChannelMask(uint32_t psm, uint32_t fbmsk);
bool IsKnownPsm(uint32_t psm);

// The hardware renderer type the automatic renderer setting resolves to, chosen on first use and
// kept for the life of the process.
uint8_t PreferredHardwareRenderer();
} // namespace GSInfo

// Rows of 64 bits per PSM (bit p of a row is bit p % 32 of word p / 32) of the three relation
// matrices: compatible, not shared and same swizzle.
enum GSFormatRelation
{
  kGSFormatsCompatible = 0,
  kGSFormatsNotShared = 1,
  kGSFormatsSameSwizzle = 2,
};
struct GSFormatRelationBits
{
  uint32_t rows[3][64][2];
};
extern const GSFormatRelationBits g_gs_format_relation_bits;
