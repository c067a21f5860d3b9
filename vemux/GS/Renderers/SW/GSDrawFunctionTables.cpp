#include "vemux/GS/Renderers/SW/GSDrawFunctionTables.h"

#include <iterator>

// The selectors that have specialised functions in this build. Every other selector is drawn by
// the portable functions.

namespace VEMUX_ISA {

const SWFunctionTableEntry<SWDrawScanlineFn> SWDrawScanlineTable[] = {
  {kSWTableEndKey, nullptr},
};
const size_t SWDrawScanlineTableKeys = std::size(SWDrawScanlineTable) - 1;

const SWFunctionTableEntry<SWSetupPrimFn> SWSetupPrimTable[] = {
  {kSWTableEndKey, nullptr},
};
const size_t SWSetupPrimTableKeys = std::size(SWSetupPrimTable) - 1;

} // namespace VEMUX_ISA
