// The choice of a draw's setup, draw-scanline and draw-edge functions, and the per-draw
// preparation of a rasterizer's local data.
#include "SWTestLevel.h"

#include "vemux/GS/Renderers/SW/GSDrawScanline.h"
#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"
#include "vemux/GS/Renderers/SW/GSRasterizerData.h"

#include <cstring>

namespace VEMUX_ISA {
namespace {

using SW_SUITE(DrawFunctionSelection) = SWLevelTest;

// Stand-ins for specialised functions; only their addresses matter.
void DrawA(int32_t, int32_t, int32_t, const GSVertexSW&, SWScanlineLocals& local)
{
  local.sprite_z = 1;
}
void DrawB(int32_t, int32_t, int32_t, const GSVertexSW&, SWScanlineLocals& local)
{
  local.sprite_z = 2;
}
void EdgeE(int32_t, int32_t, int32_t, const GSVertexSW&, SWScanlineLocals& local)
{
  local.sprite_z = 3;
}
void SetupA(const GSVertexSW*, const uint16_t*, const GSVertexSW&, SWScanlineLocals& local)
{
  local.sprite_f = 1;
}

constexpr uint64_t kSelectorAa1 = 1ull << 31;
constexpr uint64_t kKeyA = 0x0001000100000000;                  // a triangle writing the frame
constexpr uint64_t kKeyB = 0x0001000900004000;                  // untextured, writing depth too
constexpr uint64_t kKeyWithAa1 = 0x0001000180000000;            // antialiased, no specialised draw
constexpr uint64_t kEdgeOfAa1 = SWEdgeKey(kKeyWithAa1);
constexpr uint64_t kKeyBSetup = kKeyB & kSWSetupKeyMask;

const SWFunctionTableEntry<SWDrawScanlineFn> kDraw[] = {
  {kKeyA, DrawA}, {kKeyB, DrawB}, {kEdgeOfAa1, EdgeE}, {kSWTableEndKey, nullptr}};
const SWFunctionTableEntry<SWSetupPrimFn> kSetup[] = {{kKeyBSetup, SetupA}, {kSWTableEndKey, nullptr}};
const SWFunctionTables kTables = {kDraw, 3, kSetup, 1};

TEST_F(SW_SUITE(DrawFunctionSelection), TablesAreSearchedByWholeSelectorAndSetupKey)
{
  struct Case
  {
    const char* name;
    uint64_t selector;
    bool sorted;
    SWDrawScanlineFn draw;
    SWSetupPrimFn setup;
    SWDrawScanlineFn edge;
  };
  const Case cases[] = {
    {"specialised draw with the portable setup", kKeyA, true, DrawA, GenericSetupPrim, nullptr},
    {"both specialised", kKeyB, true, DrawB, SetupA, nullptr},
    {"a field outside the setup mask still finds the setup", kKeyB | 1ull << 20, true, GenericDrawScanline, SetupA,
     nullptr},
    {"a bit above 57 misses", kKeyA | 1ull << 60, true, GenericDrawScanline, GenericSetupPrim, nullptr},
    {"the end marker is never found", kSWTableEndKey, true, GenericDrawScanline, GenericSetupPrim, GenericDrawEdge},
    {"antialiased edges come from the edge key", kKeyWithAa1, true, GenericDrawScanline, GenericSetupPrim, EdgeE},
    {"without a specialised edge the portable one", kKeyB | kSelectorAa1, true, GenericDrawScanline, SetupA,
     GenericDrawEdge},
    {"an unsorted table is not searched", kKeyB, false, GenericDrawScanline, GenericSetupPrim, nullptr},
    {"nor for edges", kKeyWithAa1, false, GenericDrawScanline, GenericSetupPrim, GenericDrawEdge},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    SWSetupPrimFn setup = nullptr;
    SWDrawScanlineFn draw = nullptr, edge = DrawA;
    LookupDrawFunctions(kTables, c.sorted, c.selector, setup, draw, edge);
    EXPECT_EQ(draw, c.draw);
    EXPECT_EQ(setup, c.setup);
    EXPECT_EQ(edge, c.edge);
  }
}

TEST_F(SW_SUITE(DrawFunctionSelection), TheDrawTableMustAscendUpToItsEndMarker)
{
  const SWFunctionTableEntry<SWDrawScanlineFn> ascending[] = {{1, DrawA}, {5, DrawB}, {kSWTableEndKey, nullptr}};
  const SWFunctionTableEntry<SWDrawScanlineFn> equal[] = {{1, DrawA}, {1, DrawB}, {kSWTableEndKey, nullptr}};
  const SWFunctionTableEntry<SWDrawScanlineFn> descending[] = {{5, DrawA}, {1, DrawB}, {kSWTableEndKey, nullptr}};
  const SWFunctionTableEntry<SWDrawScanlineFn> last_is_marker[] = {
    {1, DrawA}, {kSWTableEndKey, DrawB}, {kSWTableEndKey, nullptr}};
  const SWFunctionTableEntry<SWDrawScanlineFn> empty[] = {{kSWTableEndKey, nullptr}};
  EXPECT_TRUE(CheckTableOrder({ascending, 2, kSetup, 1}));
  EXPECT_FALSE(CheckTableOrder({equal, 2, kSetup, 1}));
  EXPECT_FALSE(CheckTableOrder({descending, 2, kSetup, 1}));
  EXPECT_FALSE(CheckTableOrder({last_is_marker, 2, kSetup, 1}));
  EXPECT_TRUE(CheckTableOrder({empty, 0, kSetup, 1}));
  // The setup table is not looked at.
  const SWFunctionTableEntry<SWSetupPrimFn> unsorted_setup[] = {{9, SetupA}, {2, SetupA}, {kSWTableEndKey, nullptr}};
  EXPECT_TRUE(CheckTableOrder({ascending, 2, unsorted_setup, 2}));
}

TEST_F(SW_SUITE(DrawFunctionSelection), ThisBuildsTablesAreInOrderAndServeEverySelector)
{
  EXPECT_TRUE(CheckStaticTableOrder());
  const SWFunctionTables tables = StaticFunctionTables();
  for (const uint64_t selector : {kKeyA, kKeyB, kKeyWithAa1, uint64_t{0}})
  {
    SWSetupPrimFn setup = nullptr;
    SWDrawScanlineFn draw = nullptr, edge = nullptr;
    LookupDrawFunctions(selector, setup, draw, edge);
    const size_t d = FindFunctionKey(tables.draw, tables.draw_keys, selector);
    EXPECT_EQ(draw, d < tables.draw_keys ? tables.draw[d].fn : GenericDrawScanline);
    EXPECT_NE(setup, nullptr);
    EXPECT_EQ(edge == nullptr, (selector & kSelectorAa1) == 0);
  }
}

TEST_F(SW_SUITE(DrawFunctionSelection), SelectingFillsThePacketsSlots)
{
  GSRasterizerData data;
  data.global.sel.key = kKeyWithAa1;
  GSDrawScanline selection;
  EXPECT_TRUE(selection.SelectDrawFunctions(data));
  SWSetupPrimFn setup = nullptr;
  SWDrawScanlineFn draw = nullptr, edge = nullptr;
  LookupDrawFunctions(kKeyWithAa1, setup, draw, edge);
  EXPECT_EQ(data.setup_prim, setup);
  EXPECT_EQ(data.draw_scanline, draw);
  EXPECT_EQ(data.draw_edge, edge);
  EXPECT_NE(data.draw_edge, nullptr);
}

TEST_F(SW_SUITE(DrawFunctionSelection), AConstantLevelOfDetailShiftsTheWrapLimits)
{
  struct Case
  {
    const char* name;
    uint32_t mmin, lcm;
    int32_t level;
    bool written;
    uint16_t u_min, v_min, u_max, v_max;
  };
  const Case cases[] = {
    {"level 2", 1, 1, 2, true, 0x3F >> 2, 0x1F >> 2, 0xFF >> 2, 0x7F >> 2},
    {"level 0", 2, 1, 0, true, 0x3F, 0x1F, 0xFF, 0x7F},
    {"a shift above 15 leaves nothing", 1, 1, 16, true, 0, 0, 0, 0},
    {"a level per pixel leaves the vectors", 1, 0, 2, false, 0, 0, 0, 0},
    {"no mip levels leaves the vectors", 0, 1, 2, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    GSRasterizerData data;
    SWDrawSelector sel{.key = 0};
    sel.mmin = c.mmin;
    sel.lcm = c.lcm;
    data.global.sel = sel;
    const uint16_t minmax[8] = {0x3F, 0x1F, 0xFF, 0x7F, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    std::memcpy(data.global.t_minmax, minmax, sizeof(minmax));
    for (int32_t& l : data.global.lod_i)
      l = c.level;
    SWScanlineLocals local;
    std::memset(&local, 0x77, sizeof(local));
    GSDrawScanline().PrepareLocalData(data, local);
    EXPECT_EQ(local.global, &data.global);
    for (int half = 0; half < 2 * kSWStep; half += 8)
    {
      for (int i = 0; i < 4; i++)
      {
        EXPECT_EQ(local.lod_uv_min[half + i], c.written ? c.u_min : 0x7777);
        EXPECT_EQ(local.lod_uv_min[half + 4 + i], c.written ? c.v_min : 0x7777);
        EXPECT_EQ(local.lod_uv_max[half + i], c.written ? c.u_max : 0x7777);
        EXPECT_EQ(local.lod_uv_max[half + 4 + i], c.written ? c.v_max : 0x7777);
      }
    }
  }
}

TEST_F(SW_SUITE(DrawFunctionSelection), SelectorTextNamesEveryField)
{
  EXPECT_EQ(FormatDrawSelector(0),
            "fpsm:0 zpsm:0 ztst:0 ztest:0 atst:0 afail:0 iip:0 rfb:0 fb:0 zb:0 zw:0 tfx:0 tcc:0 fst:0 ltf:0 tlu:0 "
            "wms:0 wmt:0 mmin:0 lcm:0 tw:0 fba:0 cclamp:0 date:0 datm:0 prim:0 abe:0 0000 fge:0 dthe:0 notest:0 "
            "pabe:0 aa1:0 fwrite:0 ftest:0 zoverflow:0 zequal:0 zclamp:0 edge:0");
  // Every field at a distinct value: fpsm 1, zpsm 2, ztst 3, atst 5, afail 2, tfx 3, tcc, ltf,
  // blend 1 2 3 0, fwrite, zwrite, ztest, wms 2, wmt 1, cclamp, prim 2, tw 6, mmin 2, zequal, and
  // bits 58-63 set.
  const uint64_t selector = 0x1ull | 0x2ull << 2 | 0x3ull << 4 | 0x5ull << 6 | 0x2ull << 9 | 0x3ull << 12 |
                            1ull << 15 | 1ull << 17 | 1ull << 21 | 1ull << 22 | 2ull << 24 | 3ull << 26 |
                            1ull << 32 | 1ull << 35 | 1ull << 36 | 2ull << 39 | 1ull << 41 | 1ull << 44 |
                            2ull << 47 | 6ull << 50 | 2ull << 54 | 1ull << 57 | 0x3Full << 58;
  EXPECT_EQ(FormatDrawSelector(selector),
            "fpsm:1 zpsm:2 ztst:3 ztest:1 atst:5 afail:2 iip:0 rfb:0 fb:1 zb:3 zw:1 tfx:3 tcc:1 fst:0 ltf:1 tlu:0 "
            "wms:2 wmt:1 mmin:2 lcm:0 tw:6 fba:0 cclamp:1 date:0 datm:0 prim:2 abe:1 1230 fge:0 dthe:0 notest:0 "
            "pabe:0 aa1:0 fwrite:1 ftest:0 zoverflow:0 zequal:1 zclamp:0 edge:0");
}

} // namespace
} // namespace VEMUX_ISA
