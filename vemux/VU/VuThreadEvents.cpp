// The VU1 thread's event word: the thread posts GS SIGNAL, FINISH and LABEL writes, the end of a
// program and a stop by a D or T bit; the EE applies them at its next look. Each bit is cleared
// on its own, so that what the thread posts meanwhile waits for the next look.
#include "vemux/VU/VuThread.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/VU/VuRegisters.h"

#include "common/Logger.h"

namespace {

constexpr uint64_t kCsrSignal = 1u << 0;
constexpr uint64_t kImrSigMask = 1u << 8;
constexpr uint32_t kVu1StopIntcLine = 7;
constexpr uint32_t kVu1RunBits = 0xFF00;

// Busy while its parser has data left or stands inside a packet.
bool PathBusy(const GifPath& path)
{
  return path.parseOffset < path.fillLevel || (path.pathState != kGifPathIdle && path.pathState != kGifPathWait);
}

} // namespace

void VU_Thread::PostSignal(uint64_t value)
{
  if (events.load(std::memory_order_acquire) & kEventSignal)
    LogError("GIF Handler MTVU - Double SIGNAL Not Handled");
  signalValue.store(value, std::memory_order_release);
  events.fetch_or(kEventSignal, std::memory_order_release);
}

void VU_Thread::PostFinish()
{
  if (events.fetch_or(kEventFinish, std::memory_order_release) & kEventFinish)
    LogError("GIF Handler MTVU - Double FINISH Not Handled");
}

void VU_Thread::PostLabel(uint32_t id, uint32_t mask)
{
  uint64_t old = labelValue.load(std::memory_order_acquire);
  uint64_t merged;
  do
  {
    const uint32_t held_id = static_cast<uint32_t>(old);
    const uint32_t held_mask = static_cast<uint32_t>(old >> 32);
    merged = uint64_t{(id & mask) | (held_id & ~mask)} | (uint64_t{held_mask | mask} << 32);
  } while (!labelValue.compare_exchange_weak(old, merged, std::memory_order_acq_rel));
  events.fetch_or(kEventLabel, std::memory_order_release);
}

void VU_Thread::PostProgramEnded()
{
  events.fetch_or(kEventProgramEnded, std::memory_order_release);
}

void VU_Thread::PostStopped()
{
  if (events.fetch_or(kEventStopped, std::memory_order_release) & kEventStopped)
    LogVerboseWarning("Old TBit not registered");
}

void VU_Thread::ApplyPendingEvents()
{
  const uint32_t posted = events.load(std::memory_order_acquire);
  if (posted == 0)
    return;
  if (posted & kEventSignal)
  {
    const uint64_t value = signalValue.load(std::memory_order_acquire);
    events.fetch_and(~kEventSignal, std::memory_order_acq_rel);
    const uint32_t id = static_cast<uint32_t>(value);
    const uint32_t mask = static_cast<uint32_t>(value >> 32);
    if (eeGsPrivRegs.CSR & kCsrSignal)
    {
      gifUnit.signal = GifSignal{id, mask, true};
    }
    else
    {
      eeGsPrivRegs.CSR |= kCsrSignal;
      const uint32_t sigid = (static_cast<uint32_t>(eeGsPrivRegs.SIGLBLID) & ~mask) | (id & mask);
      eeGsPrivRegs.SIGLBLID = (eeGsPrivRegs.SIGLBLID & 0xFFFFFFFF00000000ull) | sigid;
      if (!(eeGsPrivRegs.IMR & kImrSigMask))
        eeRaiseGsIrq();
    }
  }
  if (posted & kEventFinish)
  {
    events.fetch_and(~kEventFinish, std::memory_order_acq_rel);
    gifUnit.finish.fired = false;
    gifUnit.finish.pending = true;
    const uint32_t stat = *gifUnit.gifStat;
    if (!PathBusy(gifUnit.paths[1]) && !PathBusy(gifUnit.paths[2]) && !(stat & (kGifStatP2Q | kGifStatP3Q)))
      gifRaisePendingFinish();
  }
  if (posted & kEventLabel)
  {
    events.fetch_and(~kEventLabel, std::memory_order_acq_rel);
    const uint64_t value = labelValue.exchange(0, std::memory_order_acq_rel);
    const uint32_t id = static_cast<uint32_t>(value);
    const uint32_t mask = static_cast<uint32_t>(value >> 32);
    const uint32_t lblid = (static_cast<uint32_t>(eeGsPrivRegs.SIGLBLID >> 32) & ~mask) | (id & mask);
    eeGsPrivRegs.SIGLBLID = (eeGsPrivRegs.SIGLBLID & 0xFFFFFFFFull) | (uint64_t{lblid} << 32);
  }
  if (posted & kEventProgramEnded)
  {
    events.fetch_and(~kEventProgramEnded, std::memory_order_acq_rel);
    if (g_emulator_config.Speedhacks.vu1Instant)
      vpuStat() &= ~kVu1RunBits;
  }
  if (posted & kEventStopped)
  {
    events.fetch_and(~kEventStopped, std::memory_order_acq_rel);
    vpuStat() = (vpuStat() & ~kVu1RunBits) | VpuStat::Vu1TStop;
    eeRaiseIntcIrq(kVu1StopIntcLine);
  }
}
