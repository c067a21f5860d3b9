#include "vemux/EE/EeGsPrivileged.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/EE/EeVideoTiming.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/State/SaveState.h"

#include <cstring>

alignas(16) GSPrivilegedRegs eeGsPrivRegs;
bool gsDisplayRegsWritten = false;

namespace {

constexpr uint32_t kPmode = 0x12000000;
constexpr uint32_t kSmode1 = 0x12000010;
constexpr uint32_t kSmode2 = 0x12000020;
constexpr uint32_t kDispfb1 = 0x12000070;
constexpr uint32_t kDispfb2 = 0x12000090;
constexpr uint32_t kCsr = 0x12001000;
constexpr uint32_t kImr = 0x12001010;
constexpr uint32_t kBusdir = 0x12001040;
constexpr uint32_t kSiglblidSlot = 0x1080;
constexpr uint32_t kOffsetMask = 0x13FF;

// CSR: the SIGNAL, FINISH, HSYNC, VSYNC and EDW flags in bits 0-4, RESET in bit 9; IMR masks the
// flags with bits 8-12, and every write sets bits 13 and 14.
constexpr uint32_t kCsrSignal = 1u << 0;
constexpr uint32_t kCsrFinish = 1u << 1;
constexpr uint32_t kCsrSyncFlags = 0x1C;
constexpr uint32_t kCsrReset = 1u << 9;
constexpr uint64_t kCsrAfterReset = 0x551B4000;
constexpr uint64_t kImrAfterReset = 0x7F00;
constexpr uint64_t kImrSignalMask = 1u << 8;
constexpr uint64_t kImrMasks = 0x1F00;
constexpr uint64_t kImrFixed = 0x6000;

// GIF_STAT: the GS-to-host direction (bit 12), the turn-around bit 9 and the active path in bits
// 10-11.
constexpr uint32_t kGifStatDirection = 1u << 12;
constexpr uint32_t kGifStatTurnedAround = 1u << 9;

uint8_t* Block()
{
  return reinterpret_cast<uint8_t*>(&eeGsPrivRegs);
}

template <typename T>
void Store(uint32_t address, T value)
{
  std::memcpy(Block() + (address & kOffsetMask), &value, sizeof(T));
}

template <typename T>
T Load(uint32_t offset)
{
  T value;
  std::memcpy(&value, Block() + offset, sizeof(T));
  return value;
}

bool InSiglblidSlot(uint32_t address)
{
  return (address & 0x1FF0) == kSiglblidSlot;
}

void ResetFromCsr()
{
  gifUnit.signal.queued = false;
  gifUnit.finish.fired = true;
  gifUnit.finish.pending = false;
  std::memset(&eeGsPrivRegs, 0, sizeof(eeGsPrivRegs));
  eeGsPrivRegs.IMR = kImrAfterReset;
  eeGsPrivRegs.CSR = kCsrAfterReset;
  MTGS::QueueGSReset(false);
}

// The write itself is never stored; its bits act.
void gsCsrWrite(uint32_t value)
{
  if (value & kCsrReset)
    ResetFromCsr();
  if (value & kCsrSignal)
  {
    const uint64_t old = eeGsPrivRegs.CSR;
    GifSignal& signal = gifUnit.signal;
    if (signal.queued)
    {
      const uint32_t id = (static_cast<uint32_t>(eeGsPrivRegs.SIGLBLID) & ~signal.mask) | (signal.data & signal.mask);
      eeGsPrivRegs.SIGLBLID = (eeGsPrivRegs.SIGLBLID & 0xFFFFFFFF00000000ull) | id;
      if (!(eeGsPrivRegs.IMR & kImrSignalMask))
        eeRaiseGsIrq();
      eeGsPrivRegs.CSR |= kCsrSignal;
    }
    else
    {
      eeGsPrivRegs.CSR &= ~static_cast<uint64_t>(kCsrSignal);
    }
    signal.queued = false;
    // The transfers the SIGNAL held go on.
    if (old & kCsrSignal)
      Ee::UnitLinks().ResumeGifPaths();
  }
  if (value & kCsrFinish)
  {
    eeGsPrivRegs.CSR &= ~static_cast<uint64_t>(kCsrFinish);
    gifUnit.finish.fired = false;
    gifUnit.finish.pending = false;
  }
  eeGsPrivRegs.CSR &= ~static_cast<uint64_t>(value & kCsrSyncFlags);
}

void gsImrWrite(uint32_t value)
{
  // Clearing a mask over a flag that is already set raises the interrupt.
  if (((~value & eeGsPrivRegs.IMR) >> 8) & eeGsPrivRegs.CSR & 0x1F)
    eeRaiseGsIrq();
  eeGsPrivRegs.IMR = (value & kImrMasks) | kImrFixed;
}

// Turning the bus around for a GS-to-host transfer hands the active path's packet to the GS
// thread first; nothing waits for it.
void WriteBusdir(uint64_t value)
{
  uint32_t& gif_stat = *gifUnit.gifStat;
  gif_stat = (gif_stat & ~kGifStatDirection) | ((value & 1) ? kGifStatDirection : 0);
  if (gif_stat & kGifStatDirection)
  {
    gif_stat |= kGifStatTurnedAround;
    const uint32_t active = (gif_stat >> 10) & 3;
    if (active != 0)
    {
      GifPath& path = gifUnit.paths[active - 1];
      if (path.packet.size != 0 && !path.tagActive)
      {
        if (path.packet.size == kGifVu1ThreadPacket)
          MTGS::QueueMTVUPacket(path.index);
        else
          MTGS::QueueGIFPathPacket({path.packet.offset, path.packet.size}, path.index);
        path.packet = GifPacket{path.parseOffset, 0, path.packet.cycles, path.packet.readAdjust};
      }
    }
  }
  eeGsPrivRegs.BUSDIR = value;
}

} // namespace

VEMUX_JIT_CALL void gsPrivWrite8(uint32_t address, uint8_t value)
{
  switch (address)
  {
    case kCsr: gsCsrWrite(value); break;
    case kCsr + 1:
      if (value & (kCsrReset >> 8))
        ResetFromCsr();
      break;
    case kCsr + 2:
    case kCsr + 3: break;
    default: Store(address, value); break;
  }
}

VEMUX_JIT_CALL void gsPrivWrite16(uint32_t address, uint16_t value)
{
  switch (address)
  {
    case kCsr: gsCsrWrite(value); break;
    case kCsr + 2: break;
    case kImr: gsImrWrite(value); break;
    default: Store(address, value); break;
  }
}

VEMUX_JIT_CALL void gsPrivWrite32(uint32_t address, uint32_t value)
{
  switch (address)
  {
    case kCsr: gsCsrWrite(value); break;
    case kImr: gsImrWrite(value); break;
    default: Store(address, value); break;
  }
}

VEMUX_JIT_CALL void gsPrivWrite64(uint32_t address, uint64_t value)
{
  Store(address, value);
}

VEMUX_JIT_CALL void gsPrivWrite64Display(uint32_t address, uint64_t value)
{
  switch (address)
  {
    case kPmode:
    case kDispfb1:
    case kDispfb2:
      gsDisplayRegsWritten = true;
      Store(address, value);
      break;
    case kSmode1:
    case kSmode2:
    {
      const uint64_t previous = Load<uint64_t>(address & kOffsetMask);
      Store(address, value);
      if (value != previous)
        UpdateVSyncRate(false);
      break;
    }
    default: Store(address, value); break;
  }
}

VEMUX_JIT_CALL void gsPrivWrite64Control(uint32_t address, uint64_t value)
{
  switch (address)
  {
    case kCsr: gsCsrWrite(static_cast<uint32_t>(value)); break;
    case kImr: gsImrWrite(static_cast<uint32_t>(value)); break;
    case kBusdir: WriteBusdir(value); break;
    default: Store(address, value); break;
  }
}

VEMUX_JIT_CALL void gsPrivWrite128(uint32_t address, const u128* value)
{
  Store(address, *value);
}

VEMUX_JIT_CALL void gsPrivWrite128Control(uint32_t address, const u128* quadword)
{
  const u128& value = *quadword;
  switch (address)
  {
    case kCsr: gsCsrWrite(value.u32[0]); break;
    case kImr: gsImrWrite(value.u32[0]); break;
    default: Store(address, value); break;
  }
}

VEMUX_JIT_CALL uint8_t gsPrivRead8(uint32_t address)
{
  return Load<uint8_t>(InSiglblidSlot(address) ? address & 0x108F : 0x1000 + (address & 0xF));
}

VEMUX_JIT_CALL uint16_t gsPrivRead16(uint32_t address)
{
  return Load<uint16_t>(InSiglblidSlot(address) ? address & 0x108F : 0x1000 + (address & 7));
}

VEMUX_JIT_CALL uint32_t gsPrivRead32(uint32_t address)
{
  return Load<uint32_t>(InSiglblidSlot(address) ? address & 0x108F : 0x1000 + (address & 0xC));
}

VEMUX_JIT_CALL uint64_t gsPrivRead64(uint32_t address)
{
  return Load<uint64_t>(InSiglblidSlot(address) ? address & 0x108F : 0x1000 + (address & 8));
}

VEMUX_JIT_CALL u128 eeGsWindowRead128(uint32_t address)
{
  return Load<u128>(address & kOffsetMask);
}

void gsSetVideoMode(uint32_t mode)
{
  gsVideoMode = mode;
  UpdateVSyncRate(false);
}

void gsResetPrivilegedRegs()
{
  MTGS::QueueGSReset(true);
  gsVideoMode = 0;
  std::memset(&eeGsPrivRegs, 0, sizeof(eeGsPrivRegs));
  UpdateVSyncRate(true);
}

void gsOnVsyncStart()
{
  const bool written = gsDisplayRegsWritten;
  gsDisplayRegsWritten = false;
  MTGS::QueueVsync(written);
}

bool eeFreezeGsRegisters(SaveStateBase& state)
{
  state.Transfer(eeGsPrivRegs);
  state.Transfer(gsVideoMode);
  return !state.HasError();
}
