// The register-usage record of one guest instruction, which the EE and IOP analysis passes fill
// for every instruction of a block before it is compiled, and the operations on it they share.
#pragma once

#include <cstdint>

// Bits of a usage byte.
namespace EeUsage {
// The register's value is still needed after this point.
inline constexpr uint8_t Live = 0x01;
// This instruction is the last to touch the register's current value.
inline constexpr uint8_t LastUse = 0x08;
// The register is better kept in an XMM register.
inline constexpr uint8_t Xmm = 0x20;
// This instruction or a later one touches the register.
inline constexpr uint8_t Used = 0x40;
} // namespace EeUsage

// A register whose byte says this is read again after the instruction.
constexpr bool eeUsageReadLater(uint8_t usage)
{
  return (usage & (EeUsage::Used | EeUsage::LastUse)) == EeUsage::Used;
}
// An EE GPR that is read again later by 128-bit operations.
constexpr bool eeUsageWantsXmm(uint8_t usage)
{
  return (usage & (EeUsage::Used | EeUsage::Xmm | EeUsage::LastUse)) == (EeUsage::Used | EeUsage::Xmm);
}

struct EeInstUsage
{
  // The COP2 hints of the EE's analysis passes (bits 0x0100-0x8000).
  uint16_t info;
  // GPRs 0-31, 32 HI, 33 LO.
  uint8_t gpr[34];
  // FPU registers 0-31, 32 the accumulator.
  uint8_t fpr[33];
  // VU0 VF registers 0-31, 32 the accumulator, 33 the I register.
  uint8_t vf[34];
  uint8_t vi[16];
  // The registers the instruction itself writes and reads as (kind, number) pairs, AllocKind
  // numbers (GPR, VI, FPR, VF); a slot of kind 0 is free.
  uint8_t writeType[3];
  uint8_t writeReg[3];
  uint8_t readType[4];
  uint8_t readReg[4];
};
static_assert(sizeof(EeInstUsage) == 134);

// Every usage byte live and nothing else: the state after a block, where every register may
// still be read.
void recInstUsageClear(EeInstUsage* record);
// Appends (type, register) to the written or the read list. No instruction touches more
// registers than the lists hold; one that would is a fault of the analysis, which stops the
// program rather than let an allocator keep a stale copy of the register left out.
void recInstUsageRecord(EeInstUsage* record, uint8_t type, uint8_t reg, bool write);
// The 1-based position, among `count` records from `first`, of the first whose lists hold the
// pair; 0 when none does (and always for kind 0, which names no guest register).
int recInstUsageFirstTouch(const EeInstUsage* first, int count, uint8_t type, uint8_t reg);
