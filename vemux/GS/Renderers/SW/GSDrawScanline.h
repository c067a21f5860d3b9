#pragma once

#include "vemux/GS/Renderers/Common/GSAlignedClass.h"
#include "vemux/GS/Renderers/SW/GSDrawFunctionTables.h"
#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace VEMUX_ISA {

class GSRasterizerData;

// The choice of a draw's setup-primitive, draw-scanline and draw-edge functions: the specialised
// ones where the tables have the selector, the portable ones otherwise. Each rasterizer front
// end owns one and shares it with its rasterizers.
class GSDrawScanline : public GSAlignedClass<32>
{
public:
  GSDrawScanline() = default;
  virtual ~GSDrawScanline() = default;

  // Once per packet, on the thread that queues draws. Fills the packet's three function slots
  // (and counts the selector when the statistics are on); always true.
  bool SelectDrawFunctions(GSRasterizerData& data);
  // At the start of every packet, by each rasterizer for its own local data.
  void PrepareLocalData(const GSRasterizerData& data, SWScanlineLocals& local);
};

// A pair of function tables, each with its number of keys before the end marker.
struct SWFunctionTables
{
  const SWFunctionTableEntry<SWDrawScanlineFn>* draw;
  size_t draw_keys;
  const SWFunctionTableEntry<SWSetupPrimFn>* setup;
  size_t setup_keys;
};

// SWDrawScanlineTable and SWSetupPrimTable.
SWFunctionTables StaticFunctionTables();

// The index of key among the first `keys` entries (a lower-bound binary search), or keys when
// it is not there.
template <typename Fn>
size_t FindFunctionKey(const SWFunctionTableEntry<Fn>* table, size_t keys, uint64_t key)
{
  size_t lo = 0, hi = keys;
  while (lo < hi)
  {
    const size_t mid = (lo + hi) / 2;
    if (table[mid].key < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < keys && table[lo].key == key ? lo : keys;
}

// The functions of a selector from the static tables; the edge function is null unless aa1 is
// set. Every function the tables lack is the portable one, and so is every function when the
// draw table is out of order.
void LookupDrawFunctions(uint64_t selector, SWSetupPrimFn& setup, SWDrawScanlineFn& draw, SWDrawScanlineFn& edge);
// The same from the given tables, searched only when `sorted`.
void LookupDrawFunctions(const SWFunctionTables& tables, bool sorted, uint64_t selector, SWSetupPrimFn& setup,
                         SWDrawScanlineFn& draw, SWDrawScanlineFn& edge);

// True when the static draw table's keys ascend strictly up to its end marker; otherwise says so
// on standard error.
bool CheckStaticTableOrder();
bool CheckTableOrder(const SWFunctionTables& tables);

// Counts the selector in the statistics file named by ZELT_VEMUX_GS_SW_KEYS; nothing when the
// variable was empty or unset at the first call.
void RecordSelectorStatistics(uint64_t selector);

// The selector's fields as text.
std::string FormatDrawSelector(uint64_t selector);

} // namespace VEMUX_ISA
