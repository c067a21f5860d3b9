#include "vemux/GS/GSLocalMemoryFunctions.h"
#include "vemux/GS/GSPsm.h"

namespace VEMUX_ISA::GSLocalMemoryFunctions {

void InstallFormatFunctions()
{
  g_gs_read_image = ReadImage;
  for (GSFormatInfo& f : g_gs_format_table)
  {
    f.write_image = WriteImage32;
    f.read_image = ReadImage;
  }

  struct Writer
  {
    uint32_t psm;
    GSWriteImageFn write_image;
  };
  static constexpr Writer kWriters[] = {
    {GSPsm::C_24, WriteImage24},   {GSPsm::C_16, WriteImage16},     {GSPsm::C_16S, WriteImage16S},
    {GSPsm::P_8, WriteImage8},     {GSPsm::P_4, WriteImage4},       {GSPsm::P_8H, WriteImage8H},
    {GSPsm::P_4HL, WriteImage4HL}, {GSPsm::P_4HH, WriteImage4HH},   {GSPsm::Z_32, WriteImage32Z},
    {GSPsm::Z_24, WriteImage24Z},  {GSPsm::Z_16, WriteImage16Z},    {GSPsm::Z_16S, WriteImage16SZ},
  };
  for (const Writer& w : kWriters)
    g_gs_format_table[w.psm].write_image = w.write_image;
}

} // namespace VEMUX_ISA::GSLocalMemoryFunctions
