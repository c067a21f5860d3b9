// The VIF unpack recompiler: one cache of compiled routines per VIF, each in its own part of the
// recompiler code area, and the run of one complete UNPACK through them.
#pragma once

#include <cstdint>

struct VifRegisters;
struct VifUnitState;

// Empties VIF `vif`'s cache and its code area, from any thread: the thread that runs the VIF's
// unpacks does it before its next one, so a VIF1 running on the VU1 thread is never disturbed.
void ResetVifDynarec(uint32_t vif);

// Runs the current UNPACK of VIF `vif` (0 or 1) on the state and registers given (VIF1's VU1
// thread passes its copies) into `dataMem`, the VU's data memory, from the complete `data` of
// which `readable` bytes may be read. `fill` is CL < WL with a WL of 0 counting 256. The UNPACK is
// left to the interpreted unpack, and false returned, when its destination would pass the end of
// VU memory, its routine would read past `readable`, or its kind is undefined; otherwise the
// state ends as the interpreted unpack leaves it.
bool RunVifUnpackDynarec(uint32_t vif, VifUnitState& state, VifRegisters& regs, uint8_t* dataMem,
                         const uint8_t* data, uint32_t readable, bool fill);
