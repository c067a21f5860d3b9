#include "vemux/GS/Renderers/SW/GSDrawFunctionTables.h"

// The tables of a build without the specialised drawing functions (VEMUX_SW_SPECIALISED off): only
// the end markers, so the portable functions draw every selector.

namespace VEMUX_ISA {

namespace {

constexpr SWFunctionTableEntry<SWDrawScanlineFn> kDrawTable[] = {{kSWTableEndKey, nullptr}};
constexpr SWFunctionTableEntry<SWSetupPrimFn> kSetupTable[] = {{kSWTableEndKey, nullptr}};

} // namespace

const SWFunctionTableEntry<SWDrawScanlineFn>* const SWDrawScanlineTable = kDrawTable;
const size_t SWDrawScanlineTableKeys = 0;

const SWFunctionTableEntry<SWSetupPrimFn>* const SWSetupPrimTable = kSetupTable;
const size_t SWSetupPrimTableKeys = 0;

} // namespace VEMUX_ISA
