// The code generator of one unpack routine: the element conversions of every kind, the write
// cycle, and the MASK and MODE work on each written vector. A routine is entered with the VU
// data memory destination in RCX, the packet data in RDX and the VIF's state (row registers at
// offset 0, column registers at 16) in R8, under the Windows x64 convention.
#pragma once

#include "common/emitter/Registers.h"
#include "vemux/x86/VIF/VifHashBucket.h"

#include <cstdint>

class VifUnpackSSE_Dynarec
{
public:
  // `record` holds the key, mask and settings; `fill` is CL < WL with a WL of 0 counting 256.
  VifUnpackSSE_Dynarec(const VifUnpackRecord& record, bool fill);
  // Emits the routine at the emitter's code pointer.
  void CompileRoutine();

private:
  void AssignRegisters();
  void UnpackElement();
  // Loads the source group at the current element, no wider than the elements the routine reads.
  void LoadSource(x86Emitter::RegOperand dst);
  void Store();
  void MaskedWrite();
  void WidenBytes(x86Emitter::RegOperand dst, int32_t displacement);
  void WidenWords(x86Emitter::RegOperand dst, int32_t displacement);
  void Shift(bool left, x86Emitter::RegOperand reg, uint8_t count);
  // The 2-bit MASK fields of the current cycle row equal to `value`, as an xyzw lane mask.
  int Lanes(uint32_t value) const;

  uint32_t m_kind;
  bool m_unsigned;
  bool m_masked;
  bool m_fill;
  uint32_t m_mode;
  uint32_t m_mask;
  uint32_t m_count;
  uint32_t m_elementsRead;
  uint32_t m_element = 0;
  uint32_t m_cycleSize;
  uint32_t m_blockSize;
  uint32_t m_iteration = 0;
  uint32_t m_position = 0;
  int32_t m_destDisp = 0;
  int32_t m_srcDisp = 0;
  bool m_protected = false;
  bool m_fullyMasked = false;
  int m_colRegs[4] = {-1, -1, -1, -1};
  int m_rowReg = -1;
  int m_tempReg = -1;
  int m_nextReg = 2;
};

// Bytes the kind's element takes in the packet (0 for the invalid kinds 3, 7 and 11).
extern const uint8_t kVifUnpackStride[16];

// The source elements a routine of `count` writes reads: one past the last. Fill writes read the
// element after those consumed.
uint32_t VifUnpackElementsRead(uint32_t count, uint32_t cycleSize, uint32_t blockSize, bool fill);

// The bytes a routine of this kind, count and cycle reads from its data. Scalars and pairs load a
// quadword's group of elements at once; the last group loads only the words its elements take.
uint32_t VifUnpackReadExtent(uint32_t kind, uint32_t count, uint32_t cycleSize, uint32_t blockSize, bool fill);
