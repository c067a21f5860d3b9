#include "vemux/GS/GSLocalMemoryFunctions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSVectorLevel.h"

namespace VEMUX_ISA::GSLocalMemoryFunctions {

namespace {

struct Slots
{
  uint32_t psm;
  GSWriteImageFn write_image;
  GSReadTextureFn read_texture, read_texture_indexed;
  GSReadTextureBlockFn read_texture_block, read_texture_block_indexed;
};

// Formats with functions of their own; every other code takes the C_32 functions.
constexpr Slots kSlots[] = {
  {GSPsm::C_24, WriteImage24, ReadTexture24, ReadTexture24, ReadTextureBlock24, ReadTextureBlock24},
  {GSPsm::C_16, WriteImage16, ReadTexture16, ReadTexture16, ReadTextureBlock16, ReadTextureBlock16},
  {GSPsm::C_16S, WriteImage16S, ReadTexture16, ReadTexture16, ReadTextureBlock16, ReadTextureBlock16},
  {GSPsm::PS24, WriteImage32, ReadTexturePS24, ReadTexture32, ReadTextureBlock32, ReadTextureBlock32},
  {GSPsm::P_8, WriteImage8, ReadTextureP8, ReadTextureP8Indexed, ReadTextureBlockP8, ReadTextureBlockP8Indexed},
  {GSPsm::P_4, WriteImage4, ReadTextureP4, ReadTextureP4Indexed, ReadTextureBlockP4, ReadTextureBlockP4Indexed},
  {GSPsm::P_8H, WriteImage8H, ReadTextureP8H, ReadTextureP8HIndexed, ReadTextureBlockP8H, ReadTextureBlockP8HIndexed},
  {GSPsm::P_4HL, WriteImage4HL, ReadTextureP4HL, ReadTextureP4HLIndexed, ReadTextureBlockP4HL,
   ReadTextureBlockP4HLIndexed},
  {GSPsm::P_4HH, WriteImage4HH, ReadTextureP4HH, ReadTextureP4HHIndexed, ReadTextureBlockP4HH,
   ReadTextureBlockP4HHIndexed},
  {GSPsm::Z_32, WriteImage32Z, ReadTexture32, ReadTexture32, ReadTextureBlock32, ReadTextureBlock32},
  {GSPsm::Z_24, WriteImage24Z, ReadTexture24, ReadTexture24, ReadTextureBlock24, ReadTextureBlock24},
  {GSPsm::Z_16, WriteImage16Z, ReadTexture16, ReadTexture16, ReadTextureBlock16, ReadTextureBlock16},
  {GSPsm::Z_16S, WriteImage16SZ, ReadTexture16, ReadTexture16, ReadTextureBlock16, ReadTextureBlock16},
};

} // namespace

void InstallFormatFunctions()
{
  g_gs_read_image = ReadImage;
  for (GSFormatInfo& f : g_gs_format_table)
  {
    f.write_image = WriteImage32;
    f.read_image = ReadImage;
    f.read_texture = f.read_texture_indexed = ReadTexture32;
    f.read_texture_block = f.read_texture_block_indexed = ReadTextureBlock32;
  }
  for (const Slots& s : kSlots)
  {
    GSFormatInfo& f = g_gs_format_table[s.psm];
    f.write_image = s.write_image;
    f.read_texture = s.read_texture;
    f.read_texture_indexed = s.read_texture_indexed;
    f.read_texture_block = s.read_texture_block;
    f.read_texture_block_indexed = s.read_texture_block_indexed;
  }
#if defined(__AVX2__)
  // Where gathers are slow the palette readers of P_8 and P_8H look colours up one by one.
  if (g_vector_isa_slow_gather == 1)
  {
    g_gs_format_table[GSPsm::P_8].read_texture = ReadTextureP8NoGather;
    g_gs_format_table[GSPsm::P_8].read_texture_block = ReadTextureBlockP8NoGather;
    g_gs_format_table[GSPsm::P_8H].read_texture = ReadTextureP8HNoGather;
    g_gs_format_table[GSPsm::P_8H].read_texture_block = ReadTextureBlockP8HNoGather;
  }
#endif
}

} // namespace VEMUX_ISA::GSLocalMemoryFunctions
