// One DMA channel's registers as they lie in the EE's hardware register block, one 32-bit register
// per 16-byte slot, with the step through a source chain that the channels take after reading a
// DMA tag.
#pragma once

#include <cstddef>
#include <cstdint>

// DMA tag IDs, from bits 28-30 of a tag's first word.
enum EeDmaTagId : uint32_t
{
  kDmaTagRefe = 0,
  kDmaTagCnt = 1,
  kDmaTagNext = 2,
  kDmaTagRef = 3,
  kDmaTagRefs = 4,
  kDmaTagCall = 5,
  kDmaTagRet = 6,
  kDmaTagEnd = 7,
};

struct EeDmaChannelRegs
{
  // Bits 2-3 the mode (1 chain), bits 4-5 the address-stack depth, bit 8 running, bits 16-31 the
  // upper half of the last tag read.
  uint32_t CHCR;
  uint32_t reserved0[3];
  uint32_t MADR;
  uint32_t reserved1[3];
  uint32_t QWC;
  uint32_t reserved2[3];
  uint32_t TADR;
  uint32_t reserved3[3];
  uint32_t ASR0;
  uint32_t reserved4[3];
  uint32_t ASR1;
  uint32_t reserved5[3];

  // After the tag with this ID was read into MADR (its address) and QWC: MADR moves to the data,
  // TADR to the next tag. True when the chain ends with this tag. The first form keeps the
  // two-deep address stack of CALL and RET; the second ends the chain at either.
  bool StepChainWithCallStack(uint32_t id);
  bool StepChain(uint32_t id);
  // After a running chain moved the data of a CNT tag: the next tag follows that data.
  void SyncTagAddressAfterCnt();
};
static_assert(offsetof(EeDmaChannelRegs, MADR) == 0x10 && offsetof(EeDmaChannelRegs, TADR) == 0x30 &&
              offsetof(EeDmaChannelRegs, ASR1) == 0x50);

// The channel whose registers start at `address` (0x10008000 VIF0, 0x10009000 VIF1, 0x1000A000
// GIF, ...).
EeDmaChannelRegs& eeDmaChannel(uint32_t address);
