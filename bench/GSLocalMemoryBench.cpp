// Host-to-local and local-to-host transfers of a whole image of every transferable format per
// vector build, each reported as a ratio against memcpy of the same number of host bytes timed
// in the same run ("x_memcpy": 1.0 is memcpy speed). The formats that own only some bits of
// 32-bit words also report "x_memcpy_local", against memcpy of the local memory they cover.
#include "GSLocalMemoryBenchCommon.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPsm.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace GSPsm;

struct Image
{
  const char* name;
  uint32_t psm;
  uint32_t width, height, bw;
  int bits;  // per pixel on the host side
};

// Each image fills the buffer it names, at most the 4 MiB of local memory.
constexpr Image kImages[] = {
  {"C_32_1024x1024", C_32, 1024, 1024, 16, 32},  {"Z_32_1024x1024", Z_32, 1024, 1024, 16, 32},
  {"C_24_1024x1024", C_24, 1024, 1024, 16, 24},  {"Z_24_1024x1024", Z_24, 1024, 1024, 16, 24},
  {"C_16_1024x2048", C_16, 1024, 2048, 16, 16},  {"C_16S_1024x2048", C_16S, 1024, 2048, 16, 16},
  {"Z_16_1024x2048", Z_16, 1024, 2048, 16, 16},  {"Z_16S_1024x2048", Z_16S, 1024, 2048, 16, 16},
  {"P_8_2048x2048", P_8, 2048, 2048, 32, 8},     {"P_4_2048x2048", P_4, 2048, 2048, 32, 4},
  {"P_8H_1024x1024", P_8H, 1024, 1024, 16, 8},   {"P_4HL_1024x1024", P_4HL, 1024, 1024, 16, 4},
  {"P_4HH_1024x1024", P_4HH, 1024, 1024, 16, 4},
};

void Transfer(benchmark::State& state, const GSBenchBuild& build, const Image& image, bool write)
{
  GSLocalMemory& mem = GSBenchMemory();
  build.install();
  const size_t bytes = size_t{image.width} * image.height * image.bits / 8;
  std::vector<uint8_t> host(bytes);
  for (size_t i = 0; i < bytes; i++)
    host[i] = static_cast<uint8_t>(i * 7 + (i >> 9));

  GIFRegBITBLTBUF blit{};
  blit.SBP = blit.DBP = 0;
  blit.SBW = blit.DBW = image.bw;
  blit.SPSM = blit.DPSM = image.psm;
  GIFRegTRXPOS pos{};
  GIFRegTRXREG reg{};
  reg.RRW = image.width;
  reg.RRH = image.height;
  const GSWriteImageFn write_image = g_gs_format_table[image.psm].write_image;

  // The formats laid out in 32-bit words touch four bytes of local memory per pixel.
  const bool words = g_gs_format_table[image.psm].bpp == 32;
  GSBenchAgainstMemcpy(
    state, bytes,
    [&] {
      int tx = 0, ty = 0;
      if (write)
        write_image(mem, tx, ty, host.data(), static_cast<int>(bytes), blit, pos, reg);
      else
        g_gs_read_image(mem, tx, ty, host.data(), static_cast<int>(bytes), blit, pos, reg);
    },
    words ? size_t{image.width} * image.height * 4 : 0);
}

} // namespace

void RegisterTransferBenchmarks()
{
  for (const GSBenchBuild& build : GSBenchBuilds())
  {
    for (const Image& image : kImages)
    {
      for (bool write : {true, false})
      {
        const std::string name = std::string(write ? "Write/" : "Read/") + image.name + "/" + build.name;
        benchmark::RegisterBenchmark(name.c_str(), [&build, &image, write](benchmark::State& state) {
          Transfer(state, build, image, write);
        })->Unit(benchmark::kMicrosecond);
      }
    }
  }
}
