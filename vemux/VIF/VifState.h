// The two VIFs' records: the register block as the EE sees it (inside eeHwRegs) and each unit's
// internal state, which a save state holds raw. The GIF unit and the MFIFO drain write parts of
// VIF1's state, so the records sit below the DMA controller.
#pragma once

#include <cstddef>
#include <cstdint>

// One VIF's register block, one 32-bit register per 16-byte slot. R0-R3 and C0-C3 are served from
// the unit state; their slots here stay unused.
struct VifRegisters
{
  struct Slot
  {
    uint32_t value;
    uint32_t unused[3];
  };
  Slot stat;
  Slot fbrst;
  Slot err;
  Slot mark;
  Slot cycle;
  Slot mode;
  Slot num;
  Slot mask;
  Slot code;
  Slot itops;
  Slot base;
  Slot ofst;
  Slot tops;
  Slot itop;
  Slot top;
  // VIF1: the PATH3 mask bit last set by MSKPATH3.
  Slot mskpath3;
  Slot rowSlots[4];
  Slot colSlots[4];
  uint32_t reserved[2];

  uint32_t Cl() const { return cycle.value & 0xFF; }
  uint32_t Wl() const { return (cycle.value >> 8) & 0xFF; }
};
// The part of the block a reset clears and the VU1 thread keeps a copy of.
inline constexpr uint32_t kVifRegisterBytes = 392;
static_assert(sizeof(VifRegisters) == kVifRegisterBytes && offsetof(VifRegisters, top) == 0xE0 &&
              offsetof(VifRegisters, rowSlots) == 0x100 && offsetof(VifRegisters, colSlots) == 0x140);

// VIFn_STAT bits.
namespace VifStat {
inline constexpr uint32_t Vps = 3u << 0;
inline constexpr uint32_t VpsWaitingForData = 1;
inline constexpr uint32_t VpsStopped = 2;
inline constexpr uint32_t VpsDecoding = 3;
inline constexpr uint32_t Vew = 1u << 2;
inline constexpr uint32_t Vgw = 1u << 3;
inline constexpr uint32_t Mrk = 1u << 6;
inline constexpr uint32_t Dbf = 1u << 7;
inline constexpr uint32_t Vss = 1u << 8;
inline constexpr uint32_t Vfs = 1u << 9;
inline constexpr uint32_t Vis = 1u << 10;
inline constexpr uint32_t Int = 1u << 11;
inline constexpr uint32_t Er0 = 1u << 12;
inline constexpr uint32_t Er1 = 1u << 13;
inline constexpr uint32_t Fdr = 1u << 23;
inline constexpr uint32_t FqcShift = 24;
inline constexpr uint32_t Fqc = 0x1Fu << FqcShift;
// VSS, VFS and VIS: the unit is stopped.
inline constexpr uint32_t StopBits = Vss | Vfs | Vis;
} // namespace VifStat

// VIFn_ERR bits.
namespace VifErr {
inline constexpr uint32_t Mii = 1u << 0;
inline constexpr uint32_t Me1 = 1u << 2;
} // namespace VifErr

// Why the code loop stopped.
inline constexpr int32_t kVifStallTiming = 1;
inline constexpr int32_t kVifStallInterrupt = 2;

// One VIF's internal state. Its layout is the save-state layout (little-endian).
struct VifUnitState
{
  uint32_t row[4];
  uint32_t col[4];
  // STROW/STCOL word index, MPG byte address in micro memory, UNPACK destination byte address
  // (kept unmasked).
  uint32_t cmdAddr;
  uint32_t cmdWordsLeft;
  uint32_t cmdCopy;
  uint32_t reserved0;
  // The command byte in progress; 0 when the next word is a VIFcode.
  uint32_t cmd;
  // 0: the handler sees its VIFcode word; 1: it receives data words.
  uint32_t stage;
  uint32_t writeCycle;
  uint8_t usn;
  uint8_t dataAlignment;
  uint8_t reserved1[2];
  // I bits taken and not yet raised.
  int32_t irqPending;
  uint8_t done;
  uint8_t reserved2[3];
  uint8_t stallEnabled;
  uint8_t reserved3[3];
  int32_t stallReason;
  uint8_t reserved4;
  uint8_t waitForVu;
  uint8_t reserved5[2];
  int32_t unpackCount;
  // VIF1: BITBLTBUF, TRXPOS and TRXREG last sent to the GS, and the quadwords of the pending
  // GS-to-memory transfer.
  uint64_t gsDownloadRegs[3];
  uint32_t gsDownloadSize;
  uint8_t resumeOffsetEnabled;
  uint8_t reserved6[3];
  // Words (0-3) of the current quadword already consumed.
  uint32_t resumeOffset;
  uint32_t packetWordsLeft;
  // Bit 0: the current DMA tag's data is pending; bit 4 (VIF1): the MFIFO ring ran empty.
  uint8_t inProgress;
  uint8_t dmaMode;
  uint8_t queuedProgram;
  uint8_t reserved7;
  // The pending start's instruction index; -1 continues at TPC.
  int32_t queuedPc;
  // The pending start waits for GIF paths 1 and 2 (MSCALF).
  uint8_t queuedGifWait;
  uint8_t reserved8[7];
};
static_assert(sizeof(VifUnitState) == 144 && offsetof(VifUnitState, cmdAddr) == 0x20 &&
              offsetof(VifUnitState, usn) == 0x3C && offsetof(VifUnitState, irqPending) == 0x40 &&
              offsetof(VifUnitState, stallReason) == 0x4C && offsetof(VifUnitState, waitForVu) == 0x51 &&
              offsetof(VifUnitState, gsDownloadRegs) == 0x58 && offsetof(VifUnitState, gsDownloadSize) == 0x70 &&
              offsetof(VifUnitState, resumeOffset) == 0x78 && offsetof(VifUnitState, inProgress) == 0x80 &&
              offsetof(VifUnitState, queuedPc) == 0x84 && offsetof(VifUnitState, queuedGifWait) == 0x88);

inline constexpr uint8_t kVifInProgressTagData = 1u << 0;
inline constexpr uint8_t kVifInProgressRingEmpty = 1u << 4;

extern VifUnitState vifStates[2];
inline VifUnitState& vif0State = vifStates[0];
inline VifUnitState& vif1State = vifStates[1];

// The EE cycles the next reschedule of each VIF's DMA event uses.
extern int32_t vifDmaCycles[2];

// The register block of VIF `unit` inside eeHwRegs.
VifRegisters& vifRegisters(uint32_t unit);

inline constexpr uint32_t kVifRegisterBase[2] = {0x10003800, 0x10003C00};
inline constexpr uint32_t kVifChannelBase[2] = {0x10008000, 0x10009000};
inline constexpr uint32_t kVifFifoPort[2] = {0x10004000, 0x10005000};
