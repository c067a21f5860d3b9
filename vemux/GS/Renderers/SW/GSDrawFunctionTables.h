#pragma once

#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"

#include <cstddef>
#include <cstdint>

namespace VEMUX_ISA {

// One entry of a table of specialised drawing functions: the selector key, then the function.
template <typename Fn>
struct SWFunctionTableEntry
{
  uint64_t key;
  Fn fn;
};

constexpr uint64_t kSWTableEndKey = 0xFFFFFFFFFFFFFFFF;

// The specialised draw-scanline functions, keyed by whole selectors, and the specialised
// setup-primitive functions, keyed by selectors AND kSWSetupKeyMask. Keys are strictly
// ascending (unsigned); the Keys entries are followed by the end marker {kSWTableEndKey, null},
// which is never a search result. Each function draws for its key exactly what the portable
// function draws for that selector. The setup table holds every key of kSWSetupKeys, the draw
// table the keys of kSWDrawKeys whose functions are built (SWDrawKeyBuilt).
extern const SWFunctionTableEntry<SWDrawScanlineFn>* const SWDrawScanlineTable;
extern const size_t SWDrawScanlineTableKeys;
extern const SWFunctionTableEntry<SWSetupPrimFn>* const SWSetupPrimTable;
extern const size_t SWSetupPrimTableKeys;

} // namespace VEMUX_ISA
