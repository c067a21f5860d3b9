#include "vemux/GS/Renderers/SW/GSDrawScanline.h"

#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"
#include "vemux/GS/Renderers/SW/GSRasterizerData.h"

#include <cstdio>
#include <cstring>

namespace VEMUX_ISA {

SWFunctionTables StaticFunctionTables()
{
  return {SWDrawScanlineTable, SWDrawScanlineTableKeys, SWSetupPrimTable, SWSetupPrimTableKeys};
}

bool CheckTableOrder(const SWFunctionTables& tables)
{
  // The end marker takes part: no key may equal it.
  for (size_t i = 1; i <= tables.draw_keys; i++)
  {
    if (!(tables.draw[i - 1].key < tables.draw[i].key))
      return false;
  }
  return true;
}

bool CheckStaticTableOrder()
{
  if (CheckTableOrder(StaticFunctionTables()))
    return true;
  std::fputs("[vemux-sw] static rasterizer table is not sorted; using generic C functions only\n", stderr);
  return false;
}

void LookupDrawFunctions(const SWFunctionTables& tables, bool sorted, uint64_t selector, SWSetupPrimFn& setup,
                         SWDrawScanlineFn& draw, SWDrawScanlineFn& edge)
{
  draw = GenericDrawScanline;
  setup = GenericSetupPrim;
  edge = nullptr;
  if (sorted)
  {
    const size_t d = FindFunctionKey(tables.draw, tables.draw_keys, selector);
    if (d < tables.draw_keys)
      draw = tables.draw[d].fn;
    const size_t s = FindFunctionKey(tables.setup, tables.setup_keys, selector & kSWSetupKeyMask);
    if (s < tables.setup_keys)
      setup = tables.setup[s].fn;
  }
  if (SWDrawSelector{.key = selector}.aa1)
  {
    edge = GenericDrawEdge;
    if (sorted)
    {
      const size_t e = FindFunctionKey(tables.draw, tables.draw_keys, SWEdgeKey(selector));
      if (e < tables.draw_keys)
        edge = tables.draw[e].fn;
    }
  }
}

void LookupDrawFunctions(uint64_t selector, SWSetupPrimFn& setup, SWDrawScanlineFn& draw, SWDrawScanlineFn& edge)
{
  // Decided once for the life of the process.
  static const bool sorted = CheckStaticTableOrder();
  LookupDrawFunctions(StaticFunctionTables(), sorted, selector, setup, draw, edge);
}

bool GSDrawScanline::SelectDrawFunctions(GSRasterizerData& data)
{
  const uint64_t selector = data.global.sel.key;
  RecordSelectorStatistics(selector);
  LookupDrawFunctions(selector, data.setup_prim, data.draw_scanline, data.draw_edge);
  return true;
}

void GSDrawScanline::PrepareLocalData(const GSRasterizerData& data, SWScanlineLocals& local)
{
  const SWDrawConstants& global = data.global;
  local.global = &global;
  const SWDrawSelector sel = global.sel;
  if (sel.mmin == 0 || !sel.lcm)
    return;
  // The clamp vectors of a constant level of detail: the wrap limits at that level.
  const int32_t level = global.lod_i[0];
  uint16_t m[4];
  for (int i = 0; i < 4; i++)
    m[i] = level >= 0 && level <= 15 ? static_cast<uint16_t>(global.t_minmax[i] >> level) : 0;
  for (int half = 0; half < 2 * kSWStep; half += 8)
  {
    for (int i = 0; i < 4; i++)
    {
      local.lod_uv_min[half + i] = m[0];
      local.lod_uv_min[half + 4 + i] = m[1];
      local.lod_uv_max[half + i] = m[2];
      local.lod_uv_max[half + 4 + i] = m[3];
    }
  }
}

} // namespace VEMUX_ISA
