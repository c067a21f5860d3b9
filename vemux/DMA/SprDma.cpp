#include "vemux/DMA/SprDma.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/DmaCopy.h"
#include "vemux/DMA/DmacRegisters.h"
#include "vemux/DMA/MfifoRing.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/State/SaveState.h"
#include "vemux/State/SaveStateFreezes.h"

#include "common/Logger.h"

#include <algorithm>

bool sprOutFinished = false;
bool sprInFinished = false;
uint32_t sprMfifoCounter = 0;

namespace {

constexpr uint32_t kSpr0Channel = 0x1000D000;
constexpr uint32_t kSpr1Channel = 0x1000D400;
constexpr uint32_t kSadrOffset = 0x80;
constexpr uint32_t kDmacSqwc = 0x1000E030;
constexpr uint32_t kModNormal = 0;
constexpr uint32_t kModChain = 1;
constexpr uint32_t kModInterleave = 2;
constexpr uint32_t kStallSourceSpr0 = 2;
// Destination-chain tag ID 0: data at the tag's address, with D_STADR following it.
constexpr uint32_t kDmaTagCnts = 0;
// A tag's ADDR field, bits 32-62; bit 63 only marks a scratchpad address.
constexpr uint32_t kTagAddressMask = 0x7FFFFFFF;
constexpr uint32_t kScratchpadQuadwords = 1024;
constexpr uint32_t kSpr0Cause = 8;
constexpr uint32_t kSpr1Cause = 9;

EeDmaChannelRegs& Spr0()
{
  return eeDmaChannel(kSpr0Channel);
}

EeDmaChannelRegs& Spr1()
{
  return eeDmaChannel(kSpr1Channel);
}

uint32_t& Sadr(uint32_t channel)
{
  return eeHwRegister32(channel + kSadrOffset);
}

uint32_t Mode(const EeDmaChannelRegs& channel)
{
  return (channel.CHCR >> 2) & 3;
}

uint32_t TagId(const EeDmaChannelRegs& channel)
{
  return (channel.CHCR >> 28) & 7;
}

bool TagInterruptEndsChain(const EeDmaChannelRegs& channel)
{
  return (channel.CHCR & kDmaChcrTie) && (channel.CHCR & kDmaChcrTagIrq);
}

bool MfifoDrainSet()
{
  return ((eeHwRegister32(EeReg::DmacCtrl) >> 2) & 3) >= 2;
}

bool Spr0IsStallSource()
{
  return ((eeHwRegister32(EeReg::DmacCtrl) >> 4) & 3) == kStallSourceSpr0;
}

// As stall source, SPR0 publishes how far it has written: D_STADR bits 0-30, bit 31 kept.
void SetStallAddressIfSource(uint32_t madr)
{
  if (!Spr0IsStallSource())
    return;
  uint32_t& stadr = eeHwRegister32(kDmacStallAddress);
  stadr = (stadr & 0x80000000) | (madr & 0x7FFFFFFF);
}

void AdvanceSadr(uint32_t channel, uint32_t bytes)
{
  uint32_t& sadr = Sadr(channel);
  sadr = (sadr + bytes) & 0x3FFF;
}

// Quadwords of the interleave chunks (TQWC; 0 takes the whole transfer at once) and of the gaps
// between them (SQWC).
uint32_t ChunkQuadwords(uint32_t qwc)
{
  const uint32_t tqwc = (eeHwRegister32(kDmacSqwc) >> 16) & 0xFF;
  return tqwc != 0 ? tqwc : qwc;
}

uint32_t SkipQuadwords()
{
  return eeHwRegister32(kDmacSqwc) & 0xFF;
}

// Copies `qwc` quadwords from the scratchpad at `sadr` to the ring, in pieces that never run past
// the scratchpad's end.
void WriteRingFromScratchpad(uint32_t madr, uint32_t sadr, uint32_t qwc)
{
  while (qwc != 0)
  {
    const uint32_t offset = sadr & 0x3FF0;
    const uint32_t piece = std::min(qwc, kScratchpadQuadwords - offset / kDmaQuadword);
    mfifoRingWrite(madr, dmaScratchpad(offset), piece);
    madr += kDmaQuadword * piece;
    sadr = offset + kDmaQuadword * piece;
    qwc -= piece;
  }
}

// Memory to or from the scratchpad at `sadr`, wrapping at its end on both sides.
void CopyScratchpadToMemory(uint8_t* memory, uint32_t sadr, uint32_t bytes)
{
  uint32_t offset = sadr & 0x3FF0;
  while (bytes != 0)
  {
    const uint32_t piece = std::min(bytes, 0x4000 - offset);
    dmaCopyToMemory(memory, dmaScratchpad(offset), piece);
    memory = dmaAdvance(memory, piece);
    bytes -= piece;
    offset = 0;
  }
}

void CopyMemoryToScratchpad(uint32_t sadr, const uint8_t* memory, uint32_t bytes)
{
  uint32_t offset = sadr & 0x3FF0;
  while (bytes != 0)
  {
    const uint32_t piece = std::min(bytes, 0x4000 - offset);
    dmaCopyFromMemory(dmaScratchpad(offset), memory, piece);
    memory = dmaAdvance(memory, piece);
    bytes -= piece;
    offset = 0;
  }
}

// The next step after `quadwords` moved, 2 cycles each. A block whose address did not translate
// (-1) is tried again at the next event test: the stall mark keeps the retry off the scheduler's
// immediate path, which would run it again within this test, and again, without end.
void ScheduleStep(int32_t event, int32_t quadwords)
{
  eeSetEventDmaStall(event, quadwords < 0);
  eeScheduleEvent(event, 2 * quadwords);
}

void ScheduleSpr0(int32_t quadwords)
{
  ScheduleStep(kEeEventScratchpadOutDma, quadwords);
}

void ScheduleSpr1(int32_t quadwords)
{
  ScheduleStep(kEeEventScratchpadInDma, quadwords);
}

// A whole interleaved transfer out of the scratchpad. A chunk whose address does not translate
// is skipped, with the error logged, and the addresses advance as if it had been copied.
void sprOutInterleave()
{
  EeDmaChannelRegs& channel = Spr0();
  ScheduleSpr0(static_cast<int32_t>(channel.QWC));
  const uint32_t chunk = ChunkQuadwords(channel.QWC);
  uint32_t remaining = channel.QWC;
  while (remaining != 0)
  {
    const uint32_t qwc = std::min(remaining, chunk);
    channel.QWC = qwc;
    const uint32_t sadr = Sadr(kSpr0Channel);
    if (sadr / kDmaQuadword + qwc > kScratchpadQuadwords)
      LogVerboseWarning("Warning! Interleave on SPR0 going outside of SPR memory!");
    if (uint8_t* memory = sprTranslateAddress(channel.MADR, true))
    {
      if (MfifoDrainSet())
        WriteRingFromScratchpad(channel.MADR, sadr, qwc);
      else
      {
        sprPrepareVuAccess(channel.MADR, qwc, true);
        CopyScratchpadToMemory(memory, sadr, kDmaQuadword * qwc);
      }
    }
    AdvanceSadr(kSpr0Channel, kDmaQuadword * qwc);
    channel.MADR += kDmaQuadword * (SkipQuadwords() + qwc);
    remaining -= qwc;
  }
  SetStallAddressIfSource(channel.MADR);
  channel.QWC = 0;
}

void sprInInterleave()
{
  EeDmaChannelRegs& channel = Spr1();
  ScheduleSpr1(static_cast<int32_t>(channel.QWC));
  const uint32_t chunk = ChunkQuadwords(channel.QWC);
  uint32_t remaining = channel.QWC;
  while (remaining != 0)
  {
    const uint32_t qwc = std::min(remaining, chunk);
    channel.QWC = qwc;
    if (uint8_t* memory = sprTranslateAddress(channel.MADR, false))
      CopyMemoryToScratchpad(Sadr(kSpr1Channel), memory, kDmaQuadword * qwc);
    AdvanceSadr(kSpr1Channel, kDmaQuadword * qwc);
    channel.MADR += kDmaQuadword * (SkipQuadwords() + qwc);
    remaining -= qwc;
  }
  channel.QWC = 0;
}

// The ring branch of an SPR0 block.
uint32_t WriteBlockToRing(EeDmaChannelRegs& channel)
{
  const uint32_t base = eeHwRegister32(kDmacRingMask) & 0x7FFFFFFF;
  const uint32_t mask = eeHwRegister32(kDmacRingBase) & 0x7FFFFFFF;
  uint32_t n = 0;
  if (mask == 0)
  {
    // D_RBSR 0: the data is dropped while the addresses advance.
    channel.MADR += kDmaQuadword * channel.QWC;
    AdvanceSadr(kSpr0Channel, kDmaQuadword * channel.QWC);
    channel.QWC = 0;
  }
  else
  {
    if ((channel.MADR & ~mask) != base)
      LogInfo("SPR MFIFO Write outside MFIFO area");
    const uint32_t sadr = Sadr(kSpr0Channel) & 0x3FF0;
    n = std::min(channel.QWC, kScratchpadQuadwords - sadr / kDmaQuadword);
    mfifoRingWrite(channel.MADR, dmaScratchpad(sadr), n);
    channel.MADR = base + ((channel.MADR + kDmaQuadword * n) & mask);
    AdvanceSadr(kSpr0Channel, kDmaQuadword * n);
    channel.QWC -= n;
  }
  sprOutFinished = true;
  return n;
}

void sprInStep()
{
  EeDmaChannelRegs& channel = Spr1();
  switch (Mode(channel))
  {
    case kModNormal:
      ScheduleSpr1(sprInCopy());
      sprInFinished = true;
      return;
    case kModInterleave:
      sprInInterleave();
      sprInFinished = true;
      return;
    default: break;
  }
  if (channel.QWC != 0)
  {
    ScheduleSpr1(sprInCopy());
    return;
  }
  const auto* tag = reinterpret_cast<const EeDmaTag*>(sprTranslateAddress(channel.TADR, false));
  if (!channel.LoadTagChecked("SPR1 Tag", tag))
  {
    // The channel ends: the next event finds it finished and clears STR.
    sprInFinished = true;
    ScheduleSpr1(1);
    return;
  }
  channel.MADR = tag->Address() & kTagAddressMask;
  if (channel.CHCR & kDmaChcrTte)
  {
    sprPrepareVuAccess(channel.MADR, channel.QWC, false);
    CopyMemoryToScratchpad(Sadr(kSpr1Channel), reinterpret_cast<const uint8_t*>(tag), kDmaQuadword);
    AdvanceSadr(kSpr1Channel, kDmaQuadword);
  }
  bool done = channel.StepChain(tag->Id());
  ScheduleSpr1(sprInCopy());
  if (TagInterruptEndsChain(channel))
    done = true;
  sprInFinished = done;
}

} // namespace

int32_t sprOutCopy()
{
  EeDmaChannelRegs& channel = Spr0();
  if (channel.QWC == 0)
    return 0;
  uint8_t* memory = sprTranslateAddress(channel.MADR, true);
  if (!memory)
    return -1;
  const uint32_t base = eeHwRegister32(kDmacRingMask) & 0x7FFFFFFF;
  const uint32_t mask = eeHwRegister32(kDmacRingBase) & 0x7FFFFFFF;
  const bool in_ring = channel.MADR >= base && uint64_t{channel.MADR} < uint64_t{base} + mask + kDmaQuadword;
  uint32_t n;
  if (in_ring)
    n = WriteBlockToRing(channel);
  else
  {
    const uint32_t sadr = Sadr(kSpr0Channel) & 0x3FF0;
    n = std::min(channel.QWC, kScratchpadQuadwords - sadr / kDmaQuadword);
    dmaCopyToMemory(memory, dmaScratchpad(sadr), kDmaQuadword * n);
    sprPrepareVuAccess(channel.MADR, n, true);
    channel.MADR += kDmaQuadword * n;
    AdvanceSadr(kSpr0Channel, kDmaQuadword * n);
    channel.QWC -= n;
  }
  if (channel.QWC == 0)
    SetStallAddressIfSource(channel.MADR);
  return static_cast<int32_t>(n);
}

int32_t sprInCopy()
{
  EeDmaChannelRegs& channel = Spr1();
  if (channel.QWC == 0)
    return 0;
  uint8_t* memory = sprTranslateAddress(channel.MADR, false);
  if (!memory)
    return -1;
  sprPrepareVuAccess(channel.MADR, channel.QWC, false);
  const uint32_t n = std::min(channel.QWC, kScratchpadQuadwords);
  CopyMemoryToScratchpad(Sadr(kSpr1Channel), memory, kDmaQuadword * n);
  AdvanceSadr(kSpr1Channel, kDmaQuadword * n);
  channel.MADR += kDmaQuadword * n;
  channel.QWC -= n;
  channel.SyncTagAddressAfterCnt();
  return static_cast<int32_t>(n);
}

void sprOutDmaEvent()
{
  EeDmaChannelRegs& channel = Spr0();
  if (sprOutFinished && channel.QWC == 0)
  {
    channel.CHCR &= ~kDmaChcrRunning;
    eeRaiseDmacIrq(kSpr0Cause);
    return;
  }
  switch (Mode(channel))
  {
    case kModNormal:
      SetStallAddressIfSource(channel.MADR);
      ScheduleSpr0(sprOutCopy());
      sprOutFinished = true;
      break;
    case kModInterleave:
      sprOutInterleave();
      sprOutFinished = true;
      break;
    default:
      if (channel.QWC != 0)
      {
        ScheduleSpr0(sprOutCopy());
        break;
      }
      {
        // Destination chain: the tags come from the scratchpad.
        const uint32_t sadr = Sadr(kSpr0Channel) & 0x3FF0;
        const EeDmaTag tag = *reinterpret_cast<const EeDmaTag*>(dmaScratchpad(sadr));
        AdvanceSadr(kSpr0Channel, kDmaQuadword);
        channel.LoadTag(tag);
        channel.MADR = tag.Address() & kTagAddressMask;
        bool done = tag.Id() == kDmaTagEnd;
        if (tag.Id() == kDmaTagCnts)
          SetStallAddressIfSource(channel.MADR);
        ScheduleSpr0(sprOutCopy());
        if (TagInterruptEndsChain(channel))
          done = true;
        sprOutFinished = done;
      }
      break;
  }
  if (channel.QWC == 0 && MfifoDrainSet())
    mfifoResumeAfterWrite();
}

void sprInDmaEvent()
{
  EeDmaChannelRegs& channel = Spr1();
  if (sprInFinished && channel.QWC == 0)
  {
    channel.CHCR &= ~kDmaChcrRunning;
    eeRaiseDmacIrq(kSpr1Cause);
    return;
  }
  sprInStep();
}

void sprOutDmaStart()
{
  const EeDmaChannelRegs& channel = Spr0();
  sprOutFinished = Mode(channel) == kModChain && TagId(channel) == kDmaTagEnd && channel.QWC != 0;
  sprOutDmaEvent();
}

void sprInDmaStart()
{
  const EeDmaChannelRegs& channel = Spr1();
  const uint32_t id = TagId(channel);
  sprInFinished = Mode(channel) == kModChain && channel.QWC != 0 &&
                  (TagInterruptEndsChain(channel) || id == kDmaTagRefe || id == kDmaTagEnd);
  sprInStep();
}

bool sprFreezeDmaState(SaveStateBase& state)
{
  if (!state.CheckSectionTag("SPRdma"))
    return false;
  uint8_t out_finished = sprOutFinished ? 1 : 0;
  uint8_t in_finished = sprInFinished ? 1 : 0;
  state.Transfer(out_finished);
  state.Transfer(in_finished);
  state.Transfer(sprMfifoCounter);
  if (state.HasError())
    return false;
  sprOutFinished = out_finished != 0;
  sprInFinished = in_finished != 0;
  return true;
}

void sprInstall()
{
  dmacStartOperations[8] = sprOutDmaStart;
  dmacStartOperations[9] = sprInDmaStart;
  eeEventHandlers[kEeEventScratchpadOutDma] = sprOutDmaEvent;
  eeEventHandlers[kEeEventScratchpadInDma] = sprInDmaEvent;
  SaveStateFreezes().scratchpadDmaState = sprFreezeDmaState;
}
