// A solid sprite filled straight into local memory gives the same picture as the same sprite
// drawn row by row through the draw's setup and draw-scanline functions.
#include "SWTestSupport.h"

#include "vemux/GS/Renderers/SW/GSDrawScanline.h"
#include "vemux/GS/Renderers/SW/GSRasterizer.h"

#include <cstring>
#include <vector>

namespace VEMUX_ISA {
namespace {

using SW_SUITE(RectFillScanline) = SWRendererTest;

uint64_t ZBuf(uint32_t zbp, uint32_t psm, bool no_write)
{
  return zbp | uint64_t{psm & 0xF} << 24 | uint64_t{no_write} << 32;
}

TEST_F(SW_SUITE(RectFillScanline), FillGivesTheScanlinePicture)
{
  struct Case
  {
    const char* name;
    uint32_t frame_psm;
    uint32_t fbmsk;
    uint32_t zbuf_psm;
    bool z_write;
    uint32_t fba;
    Vtx a, b;
  };
  Vtx a{3.0f, 5.0f}, b{45.0f, 29.0f};
  b.r = 250;
  b.g = 17;
  b.b = 99;
  b.a = 200;
  b.z = 0x00345678;
  const Case cases[] = {
    {"32-bit frame", 0x00, 0, 0x30, false, 0, a, b},
    {"32-bit frame with a mask and depth", 0x00, 0x0F0F00F0, 0x31, true, 0, a, b},
    {"24-bit frame with FBA", 0x01, 0, 0x30, true, 1, a, b},
    {"16-bit frame and depth", 0x02, 0, 0x32, true, 1, a, b},
    {"16S frame, masked, 16S depth", 0x0A, 0x00F800F8, 0x3A, true, 0, a, b},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    // Depth is written without a test, which keeps the sprite solid.
    Write({{0x4C, Frame(0, 10, c.frame_psm, c.fbmsk)},
           {0x4E, ZBuf(0x100, c.zbuf_psm, !c.z_write)},
           {0x47, uint64_t{1} << 16 | uint64_t{1} << 17},
           {0x4A, c.fba},
           {0x00, kSprite}});
    Vertices({c.a, c.b});
    Flush();
    GSRendererSW::SharedData& packet = Last();
    ASSERT_TRUE(gs->made.back().built);
    // The selector of a sprite that takes the fill.
    ASSERT_EQ(static_cast<uint32_t>(packet.global.sel.key) & 0x003879A0u, 0x00004000u);
    GSDrawScanline ds;
    ds.SelectDrawFunctions(packet);

    uint8_t* vm = gs->mem.storage;
    for (uint32_t i = 0; i < kGSLocalMemorySize; i++)
      vm[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    const std::vector<uint8_t> seed(vm, vm + kGSLocalMemorySize);

    GSRasterizer r(&ds, 0, 1);
    r.Draw(packet);
    const std::vector<uint8_t> filled(vm, vm + kGSLocalMemorySize);
    EXPECT_EQ(packet.pixels, 42 * 24);

    // The same sprite row by row, as the rasterizer draws sprites that need the pipeline.
    std::memcpy(vm, seed.data(), kGSLocalMemorySize);
    SWScanlineLocals local{};
    ds.PrepareLocalData(packet, local);
    const GSVertexSW& v0 = packet.vertex[packet.index[0]];
    GSVertexSW scan = packet.vertex[packet.index[1]];
    scan.p[0] = v0.p[0];
    scan.p[1] = v0.p[1];
    scan.t[0] = v0.t[0];
    scan.t[1] = v0.t[1];
    std::memset(scan.w, 0, sizeof(scan.w));
    packet.setup_prim(packet.vertex, packet.index, GSVertexSW{}, local);
    for (int32_t y = 5; y < 29; y++)
      packet.draw_scanline(42, 3, y, scan, local);

    EXPECT_EQ(std::memcmp(vm, filled.data(), kGSLocalMemorySize), 0);
    EXPECT_NE(std::memcmp(vm, seed.data(), kGSLocalMemorySize), 0);
  }
}

} // namespace
} // namespace VEMUX_ISA
