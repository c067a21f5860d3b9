// The two vector units' register files and run state. Every VU component reads and writes these
// records directly. VU1's record follows VU0's in memory, and each starts with its VF and VI
// arrays, which VU0's data window reaches on VU1.
#pragma once

#include <cstdint>

class Error;
class SaveStateBase;

// Four 32-bit lanes x, y, z, w (x at the lowest address), kept as raw patterns.
struct alignas(16) VuVector
{
  uint32_t lane[4];
};

// The pipeline records; their byte layouts are part of the save-state format.
struct VuFmacEntry
{
  uint32_t regUpper;
  uint32_t regLower;
  uint32_t flagMask;
  // Lane masks x = 8, y = 4, z = 2, w = 1.
  uint32_t xyzwUpper;
  uint32_t xyzwLower;
  uint32_t unused0;
  uint64_t startCycle;
  uint32_t latency;
  uint32_t macFlag;
  uint32_t statusFlag;
  uint32_t clipFlag;
};
static_assert(sizeof(VuFmacEntry) == 48);

struct VuFdivEntry
{
  uint32_t enable;
  uint32_t value;
  uint8_t unused0[16];
  uint64_t startCycle;
  uint32_t latency;
  uint32_t statusFlag;
};
static_assert(sizeof(VuFdivEntry) == 40);

struct VuEfuEntry
{
  uint32_t enable;
  uint32_t value;
  uint8_t unused0[16];
  uint64_t startCycle;
  uint32_t latency;
  uint32_t unused1;
};
static_assert(sizeof(VuEfuEntry) == 40);

struct VuIaluEntry
{
  uint32_t regMask;
  uint32_t unused0;
  uint64_t startCycle;
  uint32_t latency;
  uint32_t unused1;
};
static_assert(sizeof(VuIaluEntry) == 24);

// The pipe an instruction half occupies.
namespace VuPipe {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Fmac = 1;
inline constexpr uint8_t Fdiv = 2;
inline constexpr uint8_t Efu = 3;
inline constexpr uint8_t Ialu = 4;
inline constexpr uint8_t Branch = 5;
inline constexpr uint8_t Xgkick = 6;
} // namespace VuPipe

// Bits of the register sets of VuRegUse: 0-15 are VI0-VI15.
namespace VuUse {
inline constexpr uint32_t Status = 1u << 16;
inline constexpr uint32_t Mac = 1u << 17;
inline constexpr uint32_t Clip = 1u << 18;
inline constexpr uint32_t Acc = 1u << 19;
inline constexpr uint32_t R = 1u << 20;
inline constexpr uint32_t I = 1u << 21;
inline constexpr uint32_t Q = 1u << 22;
inline constexpr uint32_t P = 1u << 23;
} // namespace VuUse

// What one instruction half reads, writes and occupies; register 0 means none, and lane masks
// are x = 8, y = 4, z = 2, w = 1.
struct VuRegUse
{
  uint8_t pipe;
  uint8_t vfWrite;
  uint8_t vfWriteMask;
  uint8_t vfRead0Mask;
  uint8_t vfRead1Mask;
  uint8_t vfRead0;
  uint8_t vfRead1;
  uint32_t viWrite;
  uint32_t viRead;
  // Latency of the FDIV, EFU and IALU pipes.
  uint32_t cycles;
};

// The control registers in VI slots 16-31 (value in the slot's low 32 bits).
namespace VuReg {
inline constexpr int Status = 16;
inline constexpr int Mac = 17;
inline constexpr int Clip = 18;
inline constexpr int R = 20;
inline constexpr int I = 21;
inline constexpr int Q = 22;
inline constexpr int P = 23;
// An instruction index between runs, the byte address during a slice.
inline constexpr int Tpc = 26;
inline constexpr int Cmsar0 = 27;
inline constexpr int Fbrst = 28;
inline constexpr int VpuStat = 29;
inline constexpr int Cmsar1 = 31;
} // namespace VuReg

// VPU-STAT (VI29 of vu0Regs), the run state of both units.
namespace VpuStat {
inline constexpr uint32_t Vu0Running = 1u << 0;
inline constexpr uint32_t Vu0DStop = 1u << 1;
inline constexpr uint32_t Vu0TStop = 1u << 2;
inline constexpr uint32_t Vu1Running = 1u << 8;
inline constexpr uint32_t Vu1DStop = 1u << 9;
inline constexpr uint32_t Vu1TStop = 1u << 10;
inline constexpr uint32_t Vu1Xgkick = 1u << 12;
} // namespace VpuStat

// execFlags bit 1: VU0 ran an M-bit pair in this slice; bit 2: generated code asks for the
// unit's stop interrupt.
inline constexpr uint32_t kExecMBit = 1u << 1;
inline constexpr uint32_t kExecIntcRequest = 1u << 2;

struct VuRegisters
{
  VuVector VF[32];
  VuVector VI[32];
  VuVector ACC;
  VuVector pendingQ;
  VuVector pendingP;
  uint64_t cycle;
  // Bit 1: VU0 ran a pair with the M bit in this slice.
  uint32_t execFlags;
  uint32_t code;
  uint32_t startPC;
  uint32_t branchCountdown;
  uint32_t branchTarget;
  uint32_t delayBranchTarget;
  uint8_t takeDelayBranch;
  uint32_t ebitCountdown;
  uint32_t reserved[2];
  uint32_t microMacFlags[4];
  uint32_t microClipFlags[4];
  uint32_t microStatusFlags[4];
  // The working flags of the last FMAC-class instruction; they reach VI16-VI18 through the FMAC
  // pipeline.
  uint32_t macFlag;
  uint32_t statusFlag;
  uint32_t clipFlag;
  uint64_t eeCycleLead;
  uint8_t* dataMem;
  uint8_t* microMem;
  uint32_t xgkickAddress;
  uint32_t xgkickBytesToEnd;
  uint32_t xgkickSizeRemaining;
  uint64_t xgkickLastCycle;
  uint32_t xgkickCycleCount;
  uint32_t xgkickEnabled;
  uint32_t xgkickEndPacket;
  uint8_t viBackupCycles;
  uint32_t viBackupValue;
  uint32_t viBackupReg;
  VuFmacEntry fmac[4];
  uint32_t fmacReadPos;
  uint32_t fmacWritePos;
  uint32_t fmacCount;
  VuFdivEntry fdiv;
  VuEfuEntry efu;
  VuIaluEntry ialu[4];
  uint32_t ialuReadPos;
  uint32_t ialuWritePos;
  uint32_t ialuCount;
  // Cycles the VU recompiler's next block has to run; not part of "vuMicroRegs".
  uint64_t nextBlockCycles;
};

extern VuRegisters vuRegisterFiles[2];
inline VuRegisters& vu0Regs = vuRegisterFiles[0];
inline VuRegisters& vu1Regs = vuRegisterFiles[1];

// The 32-bit value of a control register.
inline uint32_t& vuControl(VuRegisters& regs, int slot)
{
  return regs.VI[slot].lane[0];
}
inline uint32_t& vpuStat()
{
  return vuControl(vu0Regs, VuReg::VpuStat);
}

// VI0-VI15 hold 16 bits in the low half of their slot; a write leaves the rest of the slot alone.
inline uint16_t vuIntRegister(const VuRegisters& regs, int index)
{
  return static_cast<uint16_t>(regs.VI[index].lane[0]);
}
inline void vuSetIntRegister(VuRegisters& regs, int index, uint16_t value)
{
  uint32_t& slot = regs.VI[index].lane[0];
  slot = (slot & 0xFFFF0000u) | value;
}

// Per-unit sizes and masks.
struct VuUnitLimits
{
  uint32_t memorySize;
  uint32_t dataMask;
  uint32_t tpcMask;
  uint32_t startIndexMask;
  uint32_t stopIntcLine;
};
inline constexpr VuUnitLimits kVuLimits[2] = {
    {0x1000, 0xFF0, 0xFFF, 0x1FF, 6},
    {0x4000, 0x3FF0, 0x3FFF, 0x7FF, 7},
};
inline constexpr uint32_t kVu1MemoryBytes = kVuLimits[1].memorySize;
// VU0 data addresses with this bit set reach VU1's VF and VI arrays.
inline constexpr uint32_t kVu0Vu1Window = 0x4000;
inline constexpr uint32_t kVu0Vu1WindowMask = 0x3F0;

// The quadword a 16-byte data access of the unit at byte `address` reaches.
uint8_t* vuDataQuadword(VuRegisters& regs, uint32_t address);

// Zeroes VF, VI and ACC of both units and sets VF0.w to 1.0; nothing else is touched.
void vuResetRegisterFiles();

// Points both units' data and micro memory into the machine's VU memory block. False with the
// reason when the block is not reserved.
bool vuAttachMemory(Error* error);
// Exported from the bridge library to give outside tools the VU memory's address; nothing in the
// library writes or reads it, so it holds null.
extern "C" __attribute__((visibility("default"))) uint8_t* VUmem;

// The "vuMicroRegs" save-state section. A loaded section whose ring positions, counts, program
// counter, branch targets or XGKICK address are out of their ranges is refused and changes
// nothing.
bool vuFreezeMicroRegs(SaveStateBase& state);
// Installs it into the save-state freeze slots.
void vuInstallFreezes();
