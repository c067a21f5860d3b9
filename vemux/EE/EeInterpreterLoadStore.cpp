// The load and store bodies, with the unaligned word and doubleword forms and the quadword
// accesses. The effective address is the low word of rs plus the sign-extended offset.
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeInterpreterFields.h"

#include "vemux/EE/EeLinks.h"
#include "vemux/EE/VtlbAccess.h"

#include "common/LogColors.h"
#include "common/Logger.h"

#include <fmt/format.h>

#include <type_traits>

namespace {

using namespace EeInterpreter;

constexpr uint32_t kTimersStart = 0x10000000;
constexpr uint32_t kTimersEnd = 0x10001FFF;

uint32_t EffectiveAddress()
{
  return Rs32() + static_cast<uint32_t>(SignedImmediate());
}

// A misaligned access is logged and dropped: no memory is touched and no exception raised. In a
// delay slot the branch is abandoned with it, and what runs next is not in a delay slot.
__attribute__((noinline)) VEMUX_JIT_CALL void DropMisaligned(uint32_t address, bool store)
{
  eeLogAddressError(address, store);
  eeCpuRegs.inDelaySlot = 0;
  Ee::Links().CancelInstruction();
}

// Reading a timer register first brings time up to date, so the guest sees it move.
void AfterTimerRead(uint32_t address)
{
  if (address >= kTimersStart && address <= kTimersEnd)
  {
    intCommitBlockCycles();
    intRunEventTest();
  }
}

// LB to LW: a misaligned address is dropped; the value goes into rt (unless that is register 0)
// sign- or zero-extended, and the timer rule follows.
template <typename T, bool Signed>
void LoadIntoRt()
{
  const uint32_t address = EffectiveAddress();
  if (address & (sizeof(T) - 1))
    DropMisaligned(address, false);
  T value;
  if constexpr (sizeof(T) == 1)
    value = vtlbRead8(address);
  else if constexpr (sizeof(T) == 2)
    value = vtlbRead16(address);
  else
    value = vtlbRead32(address);
  if (RtField() == 0)
    return;
  if constexpr (Signed)
    WriteGpr(RtField(), static_cast<uint64_t>(static_cast<int64_t>(static_cast<std::make_signed_t<T>>(value))));
  else
    WriteGpr(RtField(), value);
  AfterTimerRead(address);
}

} // namespace

// The text goes out before the jump, which leaves no destructor behind.
__attribute__((noinline)) void eeLogAddressError(uint32_t address, bool store)
{
  Logger::WriteText(3, kLogErrorColor, fmt::format("Address Error, addr=0x{:x} [{}]", address, store ? "store" : "load"));
}

VEMUX_JIT_CALL void EeInterpreter::LB()
{
  LoadIntoRt<uint8_t, true>();
}

VEMUX_JIT_CALL void EeInterpreter::LBU()
{
  LoadIntoRt<uint8_t, false>();
}

VEMUX_JIT_CALL void EeInterpreter::LH()
{
  LoadIntoRt<uint16_t, true>();
}

VEMUX_JIT_CALL void EeInterpreter::LHU()
{
  LoadIntoRt<uint16_t, false>();
}

VEMUX_JIT_CALL void EeInterpreter::LW()
{
  LoadIntoRt<uint32_t, true>();
}

VEMUX_JIT_CALL void EeInterpreter::LWU()
{
  const uint32_t address = EffectiveAddress();
  if (address & 3)
    DropMisaligned(address, false);
  const uint32_t value = vtlbRead32(address);
  WriteGpr(RtField(), value);
}

VEMUX_JIT_CALL void EeInterpreter::LD()
{
  const uint32_t address = EffectiveAddress();
  if (address & 7)
    DropMisaligned(address, false);
  const uint64_t value = vtlbRead64(address);
  WriteGpr(RtField(), value);
}

VEMUX_JIT_CALL void EeInterpreter::LQ()
{
  const u128 value = vtlbRead128(EffectiveAddress() & ~15u);
  if (RtField() != 0)
    eeCpuRegs.gpr[RtField()] = value;
}

VEMUX_JIT_CALL void EeInterpreter::LWL()
{
  const uint32_t address = EffectiveAddress();
  const uint32_t shift = 8 * (address & 3);
  const uint32_t word = vtlbRead32(address & ~3u);
  const uint32_t merged = (Rt32() & (0x00FFFFFFu >> shift)) | (word << (24 - shift));
  WriteGpr(RtField(), SignExtend32(merged));
}

// Only the aligned form replaces the whole doubleword; the others keep bits 32-63.
VEMUX_JIT_CALL void EeInterpreter::LWR()
{
  const uint32_t address = EffectiveAddress();
  const uint32_t shift = 8 * (address & 3);
  const uint32_t word = vtlbRead32(address & ~3u);
  const uint32_t merged = (word >> shift) | (Rt32() & ~(0xFFFFFFFFu >> shift));
  if (shift == 0)
    WriteGpr(RtField(), SignExtend32(merged));
  else
    WriteGpr(RtField(), (Rt64() & 0xFFFFFFFF00000000ull) | merged);
}

VEMUX_JIT_CALL void EeInterpreter::LDL()
{
  const uint32_t address = EffectiveAddress();
  const uint32_t shift = 8 * (address & 7);
  const uint64_t dword = vtlbRead64(address & ~7u);
  WriteGpr(RtField(), (Rt64() & (0x00FFFFFFFFFFFFFFull >> shift)) | (dword << (56 - shift)));
}

VEMUX_JIT_CALL void EeInterpreter::LDR()
{
  const uint32_t address = EffectiveAddress();
  const uint32_t shift = 8 * (address & 7);
  const uint64_t dword = vtlbRead64(address & ~7u);
  WriteGpr(RtField(), (dword >> shift) | (Rt64() & ~(~0ull >> shift)));
}

VEMUX_JIT_CALL void EeInterpreter::SB()
{
  vtlbWrite8(EffectiveAddress(), static_cast<uint8_t>(Rt32()));
}

VEMUX_JIT_CALL void EeInterpreter::SH()
{
  const uint32_t address = EffectiveAddress();
  if (address & 1)
    DropMisaligned(address, true);
  vtlbWrite16(address, static_cast<uint16_t>(Rt32()));
}

VEMUX_JIT_CALL void EeInterpreter::SW()
{
  const uint32_t address = EffectiveAddress();
  if (address & 3)
    DropMisaligned(address, true);
  vtlbWrite32(address, Rt32());
}

VEMUX_JIT_CALL void EeInterpreter::SD()
{
  const uint32_t address = EffectiveAddress();
  if (address & 7)
    DropMisaligned(address, true);
  vtlbWrite64(address, Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::SQ()
{
  const u128 value = eeCpuRegs.gpr[RtField()];
  vtlbWrite128(EffectiveAddress() & ~15u, &value);
}

VEMUX_JIT_CALL void EeInterpreter::SWL()
{
  const uint32_t address = EffectiveAddress();
  const uint32_t shift = 24 - 8 * (address & 3);
  const uint32_t word = vtlbRead32(address & ~3u);
  vtlbWrite32(address & ~3u, (Rt32() >> shift) | (word & ~(0xFFFFFFFFu >> shift)));
}

VEMUX_JIT_CALL void EeInterpreter::SWR()
{
  const uint32_t address = EffectiveAddress();
  const uint32_t shift = 8 * (address & 3);
  const uint32_t word = vtlbRead32(address & ~3u);
  vtlbWrite32(address & ~3u, (Rt32() << shift) | (word & ~(0xFFFFFFFFu << shift)));
}

VEMUX_JIT_CALL void EeInterpreter::SDL()
{
  const uint32_t address = EffectiveAddress();
  const uint32_t shift = 56 - 8 * (address & 7);
  const uint64_t dword = vtlbRead64(address & ~7u);
  vtlbWrite64(address & ~7u, (Rt64() >> shift) | (dword & ~(~0ull >> shift)));
}

VEMUX_JIT_CALL void EeInterpreter::SDR()
{
  const uint32_t address = EffectiveAddress();
  const uint32_t shift = 8 * (address & 7);
  const uint64_t dword = vtlbRead64(address & ~7u);
  vtlbWrite64(address & ~7u, (Rt64() << shift) | (dword & ~(~0ull << shift)));
}
