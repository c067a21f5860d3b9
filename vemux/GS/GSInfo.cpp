#include "vemux/GS/GSInfo.h"

#include "vemux/GS/GSPsm.h"

#include <cstddef>

namespace {

template <size_t N>
const char* Lookup(const char* const (&names)[N], uint32_t value)
{
  return value < N ? names[value] : "";
}

using namespace GSPsm;

struct Relation
{
  uint32_t row, column;
};

constexpr void Set(uint32_t (&row)[2], uint32_t column)
{
  row[column / 32] |= 1u << (column % 32);
}

template <size_t N>
constexpr void SetAll(uint32_t (&m)[64][2], const Relation (&pairs)[N])
{
  for (const Relation& p : pairs)
    Set(m[p.row], p.column);
}

constexpr Relation kCompatible[] = {
  {C_32, C_24}, {C_24, C_32}, {C_16, C_16S}, {C_16S, C_16}, {Z_32, Z_24}, {Z_24, Z_32}, {Z_16, Z_16S}, {Z_16S, Z_16},
};
constexpr Relation kNotShared[] = {
  {C_24, P_8H}, {C_24, P_4HL}, {C_24, P_4HH}, {Z_24, P_8H}, {Z_24, P_4HL}, {Z_24, P_4HH},
  {P_8H, C_24}, {P_8H, Z_24}, {P_4HL, C_24}, {P_4HL, P_4HH}, {P_4HL, Z_24}, {P_4HH, C_24},
  {P_4HH, P_4HL}, {P_4HH, Z_24},
};
constexpr Relation kSameSwizzle[] = {
  {C_32, C_24}, {C_32, P_8H}, {C_32, P_4HL}, {C_32, P_4HH}, {C_24, C_32}, {P_8H, C_32},
  {P_4HL, C_32}, {P_4HH, C_32}, {Z_32, Z_24}, {Z_24, Z_32},
};

constexpr GSFormatRelationBits BuildMatrices()
{
  GSFormatRelationBits m{};
  for (uint32_t p = 0; p < 64; p++)
  {
    Set(m.rows[kGSFormatsCompatible][p], p);
    Set(m.rows[kGSFormatsSameSwizzle][p], p);
  }
  SetAll(m.rows[kGSFormatsCompatible], kCompatible);
  SetAll(m.rows[kGSFormatsNotShared], kNotShared);
  SetAll(m.rows[kGSFormatsSameSwizzle], kSameSwizzle);
  return m;
}

bool Bit(GSFormatRelation matrix, uint32_t row, uint32_t column)
{
  row &= 63;
  column &= 63;
  return (g_gs_format_relation_bits.rows[matrix][row][column / 32] >> (column % 32)) & 1;
}

} // namespace

constexpr GSFormatRelationBits g_gs_format_relation_bits = BuildMatrices();

namespace GSInfo
{

const char* PsmName(uint32_t psm)
{
  switch (psm)
  {
    case C_32: return "C_32";
    case C_24: return "C_24";
    case C_16: return "C_16";
    case C_16S: return "C_16S";
    case PS24: return "PS24";
    case P_8: return "P_8";
    case P_4: return "P_4";
    case P_8H: return "P_8H";
    case P_4HL: return "P_4HL";
    case P_4HH: return "P_4HH";
    case Z_32: return "Z_32";
    case Z_24: return "Z_24";
    case Z_16: return "Z_16";
    case Z_16S: return "Z_16S";
    default: return "BAD_PSM";
  }
}

const char* AlphaTestName(uint32_t v)
{
  static const char* const names[] = {"NEVER", "ALWAYS", "LESS", "LEQUAL", "EQUAL", "GEQUAL", "GREATER", "NOTEQUAL"};
  return Lookup(names, v);
}

const char* AlphaFailName(uint32_t v)
{
  static const char* const names[] = {"KEEP", "FB_ONLY", "ZB_ONLY", "RGB_ONLY"};
  return Lookup(names, v);
}

const char* WrapModeName(uint32_t v)
{
  static const char* const names[] = {"REPEAT", "CLAMP", "REGION_CLAMP", "REGION_REPEAT"};
  return Lookup(names, v);
}

const char* DepthTestName(uint32_t v)
{
  static const char* const names[] = {"NEVER", "ALWAYS", "GEQUAL", "GREATER"};
  return Lookup(names, v);
}

const char* PrimTypeName(uint32_t v)
{
  static const char* const names[] = {"POINT", "LINE", "LINESTRIP", "TRIANGLE", "TRIANGLESTRIP", "TRIANGLEFAN", "SPRITE", "INVALID"};
  return Lookup(names, v);
}

const char* PrimClassName(uint32_t v)
{
  static const char* const names[] = {"POINT", "LINE", "TRIANGLE", "SPRITE", "INVALID"};
  return Lookup(names, v);
}

const char* MagFilterName(uint32_t v)
{
  static const char* const names[] = {"NEAREST", "LINEAR"};
  return Lookup(names, v);
}

// MMIN 6 and 7 are not defined by the GS; they still need a printable name.
const char* MinFilterName(uint32_t v)
{
  static const char* const names[] = {"NEAREST", "LINEAR", "NEAREST_MIPMAP_NEAREST", "NEAREST_MIPMAP_LINEAR",
                                      "LINEAR_MIPMAP_NEAREST", "LINEAR_MIPMAP_LINEAR", "UNDEFINED_6", "UNDEFINED_7"};
  return Lookup(names, v);
}

const char* LodMethodName(uint32_t v)
{
  static const char* const names[] = {"Formula", "K"};
  return Lookup(names, v);
}

const char* ScanMaskName(uint32_t v)
{
  static const char* const names[] = {"Normal", "Reserved", "Even prohibited", "Odd prohibited"};
  return Lookup(names, v);
}

const char* DestAlphaModeName(uint32_t v)
{
  static const char* const names[] = {"0 pass", "1 pass"};
  return Lookup(names, v);
}

const char* TexFunctionName(uint32_t v)
{
  static const char* const names[] = {"MODULATE", "DECAL", "HIGHLIGHT", "HIGHLIGHT2"};
  return Lookup(names, v);
}

const char* TexColorComponentName(uint32_t v)
{
  static const char* const names[] = {"RGB", "RGBA"};
  return Lookup(names, v);
}

const char* PrimSourceName(uint32_t v)
{
  static const char* const names[] = {"PRMODE", "PRIM"};
  return Lookup(names, v);
}

// The hardware counters 10 to 12 count device events that have no name of their own.
const char* PerfCounterName(uint32_t index, bool hardware)
{
  static const char* const hardware_names[] = {"Prim", "Draw", "DrawCalls", "Readbacks", "Swizzle", "Unswizzle", "TextureCopies",
                                               "TextureUploads", "Barriers", "RenderPasses", "Counter10", "Counter11", "Counter12"};
  static const char* const software_names[] = {"Prim", "Draw", "DrawCalls", "Readbacks", "Swizzle", "Unswizzle", "Fillrate", "SyncPoint"};
  return hardware ? Lookup(hardware_names, index) : Lookup(software_names, index);
}

bool FormatsCompatible(uint32_t spsm, uint32_t dpsm)
{
  return Bit(kGSFormatsCompatible, spsm, dpsm);
}

bool FormatsShareChannels(uint32_t spsm, uint32_t dpsm)
{
  return !Bit(kGSFormatsNotShared, dpsm, spsm);
}

bool SameBaseAndShareChannels(uint32_t sbp, uint32_t spsm, uint32_t dbp, uint32_t dpsm)
{
  return sbp == dbp && !Bit(kGSFormatsNotShared, dpsm, spsm);
}

bool FormatsSameSwizzle(uint32_t spsm, uint32_t dpsm)
{
  return Bit(kGSFormatsSameSwizzle, spsm, dpsm);
}

uint64_t SharedChannelsRow(uint32_t psm)
{
  const uint32_t* row = g_gs_format_relation_bits.rows[kGSFormatsNotShared][psm & 63];
  return row[0] | static_cast<uint64_t>(row[1]) << 32;
}

bool RowSharesChannels(uint32_t psm, uint64_t row)
{
  return !((row >> (psm & 63)) & 1);
}

uint32_t PsmChannelMask(uint32_t psm)
{
  switch (psm)
  {
    case C_24:
    case Z_24:
      return 7;
    case P_8H:
    case P_4HL:
    case P_4HH:
      return 8;
    default:
      return 15;
  }
}

uint32_t PsmWrittenChannelMask(uint32_t psm, uint32_t fbmsk)
{
  uint32_t mask = PsmChannelMask(psm);
  for (uint32_t channel = 0; channel < 4; channel++)
  {
    if (((fbmsk >> (channel * 8)) & 0xFF) == 0xFF)
      mask &= ~(1u << channel);
  }
  return mask;
}

bool IsKnownPsm(uint32_t psm)
{
  return psm < 59 && ((0x4071010081C0407ull >> psm) & 1);
}

} // namespace GSInfo
