// The GIF unit's arbitration: admission of producer data, the priority of PATH1, PATH2 and PATH3
// with the PATH3 mask and slicing, the hand-off of finished packets to the GS thread, and the
// GS registers the EE handles itself (SIGNAL, FINISH, LABEL, the download set-up).
#include "vemux/Config/Config.h"
#include "vemux/DMA/GifDma.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/VIF/VifState.h"

#include "common/Logger.h"

#include <cstring>

namespace {

constexpr uint64_t kCsrSignal = 1u << 0;
constexpr uint64_t kCsrFinish = 1u << 1;
constexpr uint64_t kImrSigMask = 1u << 8;
constexpr uint64_t kImrFinishMask = 1u << 9;

uint32_t& Stat()
{
  return *gifUnit.gifStat;
}

uint32_t Apath()
{
  return (Stat() >> kGifStatApathShift) & 3;
}

void SetApath(uint32_t apath)
{
  Stat() = (Stat() & ~kGifStatApath) | (apath << kGifStatApathShift);
}

bool Blocked()
{
  return gifUnit.signal.queued || (Stat() & (kGifStatPse | kGifStatDir));
}

void HandOn(const GifPacket& packet, uint32_t path)
{
  if (packet.size == kGifVu1ThreadPacket)
    MTGS::QueueMTVUPacket(path);
  else
    MTGS::QueueGIFPathPacket({packet.offset, packet.size}, path);
}

bool Path3ImageUnderImt()
{
  return (Stat() & kGifStatImt) && gifUnit.paths[2].pathState == kGifPathImage;
}

uint32_t gifOphFakeCounter = 1;

} // namespace

bool GifUnit::Path3Masked() const
{
  return *gifStat & (kGifStatM3R | kGifStatM3P);
}

bool GifUnit::Path3Held() const
{
  const uint32_t state = paths[2].pathState;
  return Path3Masked() && (state == kGifPathIdle || state == kGifPathWait);
}

bool GifUnit::CanDoPath3() const
{
  const uint32_t apath = (*gifStat >> kGifStatApathShift) & 3;
  const bool path_free = apath == 3 || (apath == 0 && !Path3Held());
  return path_free && !signal.queued && !(*gifStat & (kGifStatPse | kGifStatDir));
}

bool GifUnit::Path2MayRun() const
{
  const uint32_t apath = (*gifStat >> kGifStatApathShift) & 3;
  if (apath == 1 || (apath == 3 && !Path3ImageUnderImt()))
    return false;
  return !signal.queued && !(*gifStat & (kGifStatPse | kGifStatDir));
}

uint32_t GifUnit::TransferPacket(uint32_t type, const uint8_t* data, uint32_t size)
{
  GifPath& path1 = paths[0];
  if (path1.InVu1ThreadMode() && type == kGifTransferVu1Thread)
  {
    path1.vuPacketsPending++;
    if (!Blocked())
      RunPaths(false);
    return 0;
  }
  if (path1.InVu1ThreadMode() && type == kGifTransferXgkick)
  {
    // On the VU1 thread: the block is scanned there and reaches the GS thread with its program.
    path1.AppendPacketData(data, size);
    path1.ScanMtvuPacket();
    return size;
  }
  if (size == 0)
    return 0;
  lastTransferType = type;
  bool is_path3 = false;
  switch (type)
  {
    case kGifTransferXgkick:
      if (Apath() == 2 || (Apath() == 3 && !Path3ImageUnderImt()) || Blocked())
        Stat() |= kGifStatP1Q;
      break;
    case kGifTransferDirect:
      if (!Path2MayRun())
      {
        Stat() |= kGifStatP2Q;
        return 0;
      }
      break;
    case kGifTransferDirectHl:
      if (Apath() == 1 || Apath() == 3 || Blocked())
      {
        Stat() |= kGifStatP2Q;
        return 0;
      }
      break;
    case kGifTransferDma:
      if (!CanDoPath3())
      {
        if (!Path3Held())
          Stat() |= kGifStatP3Q;
        return 0;
      }
      is_path3 = true;
      break;
    case kGifTransferFifo:
      if (!CanDoPath3())
        LogVerboseWarning("Gif Unit - Path 3 FIFO transfer while !CanDoPath3()");
      break;
    default: break;
  }
  GifPath& path = paths[type & 3];
  if (!path.AppendPacketData(data, size))
    return size;
  return size - RunPaths(is_path3);
}

uint32_t GifUnit::RunPaths(bool isPath3)
{
  if (Blocked())
  {
    LogDetailError("Gif Unit - Signal or PSE Set or Dir = GS to EE");
    return 0;
  }
  uint32_t current = Apath() ? Apath() - 1 : 0;
  bool sliced = false;
  bool path3_seen = isPath3;
  paths[2].rewindBytes = 0;
  Stat() |= kGifStatOph;

  for (;;)
  {
    if (Apath() != 0)
    {
      GifPath& active = paths[current];
      bool done = false;
      const GifPacket packet = active.ParseNextPacket(done);
      if (done)
      {
        if (active.pathState == kGifPathIdle || active.pathState == kGifPathWait)
          HandOn(packet, current);
      }
      else
      {
        const bool slice = Apath() == 3 && Path3ImageUnderImt() && !sliced && !signal.queued &&
                           (!paths[0].IsDone() || !paths[1].IsDone());
        if (!slice)
          break;
        SetApath(0);
        Stat() |= kGifStatIp3;
        GifPath& path3 = paths[2];
        if (path3.packet.size > 16)
        {
          const uint32_t cut = path3.tagActive ? 16 : 0;
          GifPacket shortened = path3.packet;
          shortened.size -= cut;
          HandOn(shortened, 2);
          path3.parseOffset -= cut;
          path3.packet = GifPacket{path3.parseOffset, 0, 0, 0};
          path3.tagActive = false;
        }
        sliced = true;
      }
    }
    // Selection.
    if (signal.queued)
      break;
    if (!paths[0].IsDone())
    {
      SetApath(1);
      current = 0;
      Stat() &= ~kGifStatP1Q;
    }
    else if (!paths[1].IsDone())
    {
      SetApath(2);
      current = 1;
      Stat() &= ~kGifStatP2Q;
    }
    else if (!paths[2].IsDone() && !Path3Held())
    {
      SetApath(3);
      current = 2;
      Stat() &= ~(kGifStatP3Q | kGifStatIp3);
      path3_seen = true;
    }
    else
    {
      if (Apath() == 3 || path3_seen)
        gifReschedulePaths(true);
      else if ((eeHwRegister32(EeReg::Vif1Stat) & kVif1StatVgw) &&
               !(eeCpuRegs.pendingEvents & (1u << kEeEventVif1Dma)))
        eeScheduleEvent(kEeEventVif1Dma, 1);
      SetApath(0);
      Stat() &= ~kGifStatOph;
      break;
    }
  }

  // A packet cut off by the end of the buffer goes to the GS thread as far as it is parsed.
  GifPath& path = paths[current];
  if (Apath() != 0 && !path.InVu1ThreadMode() && path.parseOffset == path.fillLevel && path.packet.size != 0 &&
      !path.tagActive)
  {
    HandOn(path.packet, current);
    path.packet.offset = path.parseOffset;
    path.packet.size = 0;
  }

  bool others_busy = false;
  for (uint32_t p = 0; p < 3; p++)
  {
    if (Apath() != 0 && p == Apath() - 1)
      continue;
    const uint32_t queued_bit = p == 0 ? kGifStatP1Q : p == 1 ? kGifStatP2Q : kGifStatP3Q;
    others_busy |= !paths[p].IsDone() || (Stat() & queued_bit);
  }
  if (!others_busy)
    gifRaisePendingFinish();
  return isPath3 ? paths[2].rewindBytes : 0;
}

bool gifHandleAdWrite(const uint8_t* quadword)
{
  uint64_t value;
  std::memcpy(&value, quadword, sizeof(value));
  const uint32_t data = static_cast<uint32_t>(value);
  const uint32_t mask = static_cast<uint32_t>(value >> 32);
  switch (quadword[8])
  {
    case 0x50:
    case 0x51:
    case 0x52: vif1State.gsDownloadRegs[quadword[8] & 3] = value; return false;
    case 0x53:
    {
      if ((value & 3) != 1)
        return false;
      const uint64_t trxreg = vif1State.gsDownloadRegs[2];
      const uint64_t rrw = trxreg & 0xFFF;
      const uint64_t rrh = (trxreg >> 32) & 0xFFF;
      const uint32_t spsm = (vif1State.gsDownloadRegs[0] >> 24) & 0x3F;
      uint64_t bpp = 32;
      if ((spsm & 7) < 4)
        bpp = 32 - 8 * (spsm & 7);
      else
        LogError("Illegal format for GS upload: SPSM=0%02o", spsm);
      vif1State.gsDownloadSize = static_cast<uint32_t>((bpp * rrw * rrh) / 128);
      return false;
    }
    case 0x60:
    {
      GifSignal& signal = gifUnit.signal;
      if (!(eeGsPrivRegs.CSR & kCsrSignal))
      {
        const uint32_t id = (data & mask) | (static_cast<uint32_t>(eeGsPrivRegs.SIGLBLID) & ~mask);
        eeGsPrivRegs.SIGLBLID = (eeGsPrivRegs.SIGLBLID & 0xFFFFFFFF00000000ull) | id;
        if (!(eeGsPrivRegs.IMR & kImrSigMask))
          eeRaiseGsIrq();
        eeGsPrivRegs.CSR |= kCsrSignal;
        return false;
      }
      if (!signal.queued)
      {
        signal = GifSignal{data, mask, true};
        return true;
      }
      return false;
    }
    case 0x61:
      gifUnit.finish.fired = false;
      gifUnit.finish.pending = true;
      return false;
    case 0x62:
    {
      const uint64_t label = ((eeGsPrivRegs.SIGLBLID >> 32) & ~uint64_t{mask}) | (data & mask);
      eeGsPrivRegs.SIGLBLID = (eeGsPrivRegs.SIGLBLID & 0xFFFFFFFF) | (label << 32);
      return false;
    }
    default: return false;
  }
}

void gifRaisePendingFinish()
{
  GifFinish& finish = gifUnit.finish;
  if (finish.pending)
  {
    eeGsPrivRegs.CSR |= kCsrFinish;
    finish.pending = false;
  }
  if ((eeGsPrivRegs.CSR & kCsrFinish) && !(eeGsPrivRegs.IMR & kImrFinishMask) && !finish.fired)
  {
    eeRaiseGsIrq();
    finish.fired = true;
  }
}

uint32_t dmacRegisterRead(uint32_t address)
{
  const uint32_t value = eeHwRegister32(address);
  if (address != EeReg::GifStat || !g_emulator_config.Gamefixes.OPHFlag)
    return value;
  gifOphFakeCounter = gifOphFakeCounter == 7 ? 2 : gifOphFakeCounter + 1;
  const uint32_t field = (gifOphFakeCounter & 1) ? gifOphFakeCounter * 512 : 0;
  return (value & ~0xE00u) | field;
}
