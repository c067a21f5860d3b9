// A selected draw's texture levels and palette written as images, read back by ImageMagick.
#include "SWTestSupport.h"

#include "GSImageTool.h"
#include "GSReference.h"
#include "GSScratchDirectory.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSPsm.h"

#include <cstdio>

namespace VEMUX_ISA {
namespace {

using SW_SUITE(TextureDumps) = SWRendererTest;

std::string DumpName(const char* what, uint32_t block, const char* psm)
{
  char name[128];
  std::snprintf(name, sizeof(name), "%05llu_f%05u_%s_%05x_%s.png", static_cast<unsigned long long>(g_gs_draw_number),
                g_gs_perf_counters.total_frames, what, block, psm);
  return name;
}

TEST_F(SW_SUITE(TextureDumps), SelectedDrawsWriteTheirTextureLevelsAndPalette)
{
  GSScratchDirectory dir;
  g_gs_active_options.DumpGSData = 1;
  g_gs_active_options.SaveTexture = 1;
  g_gs_active_options.SWDumpDirectory = dir.Path().string();
  SetUpDrawing();
  // A 256-colour palette at block 0x3000 and 16 x 8 indices at 0x2000.
  GifStream s;
  AppendUpload(s, 0x3000, 1, GSPsm::C_32, 0, 0, 16, 16, RandomBytes(16 * 16 * 4, 1));
  AppendUpload(s, 0x2000, 1, GSPsm::P_8, 0, 0, 16, 8, RandomBytes(16 * 8, 2));
  Send(s);
  const uint64_t tex0 = 0x2000 | 1ull << 14 | uint64_t{GSPsm::P_8} << 20 | 4ull << 26 | 3ull << 30 | 1ull << 34 |
                        1ull << 35 | 0x3000ull << 37 | 1ull << 61;
  Write({{0x06, tex0}, {0x00, 6 | 1 << 4 | 1 << 8}});
  Vtx b{16, 8};
  b.u = 16 * 16;
  b.v = 8 * 16;
  Vertices({{0, 0}, b});
  Flush();
  ASSERT_EQ(gs->made.size(), 1u);
  GSRendererSW::SharedData& p = Last();
  p.UpdateSources();

  // The texture as colours: each index looked up in the palette.
  std::vector<uint8_t> rgb;
  for (uint32_t y = 0; y < 8; y++)
  {
    for (uint32_t x = 0; x < 16; x++)
    {
      const uint32_t c = gs->mem.clut.palette32[gsref::ReadPixel(gs->mem.storage, GSPsm::P_8, x, y, 0x2000, 1)];
      rgb.insert(rgb.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
    }
  }
  const std::string texture = dir.File(DumpName("itex0", 0x2000, "P_8"));
  EXPECT_EQ(GSImageTool::Header(texture), "2 8 16 8");
  EXPECT_EQ(GSImageTool::Samples(texture, "rgb", "char"), rgb);

  const std::string palette = dir.File(DumpName("itexp", 0x3000, "C_32"));
  EXPECT_EQ(GSImageTool::Header(palette), "2 8 256 1");
  const std::vector<uint8_t> samples = GSImageTool::Samples(palette, "rgb", "char");
  ASSERT_EQ(samples.size(), 256u * 3);
  for (int i = 0; i < 256; i++)
  {
    const uint32_t c = p.global.clut[i];
    ASSERT_EQ(samples[3 * i], static_cast<uint8_t>(c)) << i;
    ASSERT_EQ(samples[3 * i + 2], static_cast<uint8_t>(c >> 16)) << i;
  }
}

} // namespace
} // namespace VEMUX_ISA
