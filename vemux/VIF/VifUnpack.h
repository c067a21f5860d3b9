// UNPACK: packed vector data from a VIF packet into VU data memory, one quadword per write, with
// the CL/WL write cycle, the write mask and the row-register modes. The loops work on an explicit
// target (state, registers, memory), so VIF1's unpacks can run on the VU1 thread with its copies.
#pragma once

#include <array>
#include <cstdint>

struct VifRegisters;
struct VifUnitState;

// What one unpack works on: VIF `vif`'s state and registers (the VU1 thread passes its copies)
// and its unit's VU data memory (4 KiB for VIF0, 16 KiB for VIF1).
struct VifUnpackTarget
{
  uint32_t vif;
  VifUnitState* state;
  VifRegisters* regs;
  uint8_t* dataMem;
};

// Writes one quadword at `dest` (inside data memory) from the element at `src`.
using VifUnpackQuad = void (*)(const VifUnpackTarget& target, uint32_t* dest, const uint8_t* src);

// Bytes one element occupies in the packet, by VN x 4 + VL; 0 for the undefined kinds.
extern const uint8_t vifUnpackElementSize[16];
// Bytes a routine reads from its element: V3 formats read the component after the element.
extern const uint8_t vifUnpackReadSize[16];
// By VIF x 256 + MODE x 64 + USN x 32 + kind (M x 16 + VN x 4 + VL).
extern const std::array<VifUnpackQuad, 512> vifUnpackTable;
// The write cycle over a command's data, for the readable bytes at `data`.
using VifUnpackLoop = void (*)(const VifUnpackTarget& target, const uint8_t* data, uint32_t readable);
// MODE 0 by [USN][kind][filling], each with its quadword rule inlined; with M, the lanes come from
// the VIF's mask table.
extern const std::array<std::array<std::array<VifUnpackLoop, 2>, 32>, 2> vifMode0Loops;

// The MASK register of a MODE-0 unpack expanded per cycle row and lane, with the row and column
// values it fills in. One table per VIF, since VIF1's loops may run on the VU1 thread while VIF0's
// run on the EE thread.
struct VifUnpackMasks
{
  uint32_t data[4][4];
  uint32_t protect[4][4];
  uint32_t fill[4][4];
};
extern VifUnpackMasks vifUnpackMasks[2];

// Runs the write cycle over the command's data (NUM quadwords, from the target's registers).
// Reads stay within the first `readable` bytes at `data`; an element reaching past them reads
// the missing bytes as zero. `filling` is CL < WL (a WL of 0 counting 256).
void vifRunUnpackLoop(const VifUnpackTarget& target, const uint8_t* data, uint32_t readable, uint32_t mode,
                      bool filling);
// The complete data of the target's current UNPACK, as the command processor or the VU1 thread
// hands it over: the loop with the MODE register and the filling test of the CYCLE register.
void vifUnpack(const VifUnpackTarget& target, const uint8_t* data, uint32_t readable);
// The same through the unit's compiled routine when one may run it: the interpreted loops keep
// every UNPACK whose destination would pass the end of VU memory or whose routine would read past
// the readable bytes.
void vifRunUnpack(const VifUnpackTarget& target, const uint8_t* data, uint32_t readable);
// CL < WL with a WL of 0 counting 256.
bool vifUnpackIsFilling(uint32_t cycle);
