// One DMA channel's registers as they lie in the EE's hardware register block, one 32-bit register
// per 16-byte slot, with the step through a source chain that the channels take after reading a
// DMA tag.
#pragma once

#include <cstddef>
#include <cstdint>

// A quadword, the unit of every transfer.
inline constexpr uint32_t kDmaQuadword = 16;
// A channel's CHCR bits: the mode (bits 2-3, chain 1), TTE, TIE, running, and the IRQ bit of the
// last tag read.
inline constexpr uint32_t kDmaChcrModMask = 3u << 2;
inline constexpr uint32_t kDmaChcrModChain = 1u << 2;
inline constexpr uint32_t kDmaChcrTte = 1u << 6;
inline constexpr uint32_t kDmaChcrTie = 1u << 7;
inline constexpr uint32_t kDmaChcrRunning = 1u << 8;
inline constexpr uint32_t kDmaChcrTagIrq = 1u << 31;
// D_CTRL.DMAE, the MFIFO ring's base and mask, the stall address, and the scratchpad's MADR.
inline constexpr uint32_t kDmacCtrlEnable = 1u << 0;
inline constexpr uint32_t kDmacRingBase = 0x1000E040;
inline constexpr uint32_t kDmacRingMask = 0x1000E050;
inline constexpr uint32_t kDmacStallAddress = 0x1000E060;
inline constexpr uint32_t kDmaSpr0Madr = 0x1000D010;
// The D_STAT cause of a stall, and D_STAT's bus error bit.
inline constexpr uint32_t kDmacStallCause = 13;
inline constexpr uint32_t kDmacBusError = 1u << 15;

// A DMA tag as it lies in memory. The controller reads its low 64 bits: the block's quadword count
// in bits 0-15, PCE, ID and IRQ in bits 26-31, the address in bits 32-63 (bit 63 the scratchpad).
struct EeDmaTag
{
  uint32_t words[4];

  uint32_t Qwc() const { return words[0] & 0xFFFF; }
  uint32_t Id() const { return (words[0] >> 28) & 7; }
  bool Irq() const { return (words[0] >> 31) != 0; }
  uint32_t Address() const { return words[1]; }
  // Bits 16-31, copied into a channel's CHCR.
  uint32_t Upper() const { return words[0] >> 16; }
};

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

  // The host byte of a DMA address, or null after a bus error of channel `channel` (its CIS bit
  // and BEIS set, its STR cleared).
  uint8_t* TranslateOrFault(uint32_t address, uint32_t channel, bool write);
  // The tag at `address`, loaded into CHCR and QWC; null after a bus error.
  const EeDmaTag* FetchTag(uint32_t address, uint32_t channel);
  // Loads the tag; a null tag is a bus error reported under `name`, which sets BEIS and leaves the
  // registers alone.
  bool LoadTagChecked(const char* name, const EeDmaTag* tag);
  void LoadTag(const EeDmaTag& tag);
};
static_assert(offsetof(EeDmaChannelRegs, MADR) == 0x10 && offsetof(EeDmaChannelRegs, TADR) == 0x30 &&
              offsetof(EeDmaChannelRegs, ASR1) == 0x50);

// A DMA address's host byte in the EE memory block: the scratchpad (bit 31 or the window
// 0x10000000-0x10003FFF), main RAM, or for the rest below 0x10000000 the first byte of the
// zero-read or zero-write area. Null, after logging, for anything else.
uint8_t* dmaTranslateAddress(uint32_t address, bool write);

// The channel whose registers start at `address` (0x10008000 VIF0, 0x10009000 VIF1, 0x1000A000
// GIF, ...).
EeDmaChannelRegs& eeDmaChannel(uint32_t address);
