#include "vemux/CDVD/CdromState.h"

#include "vemux/CDVD/CdromResponses.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopRegisters.h"

#include "common/Logger.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr uint8_t kStatError = 0x01;
constexpr uint8_t kStatMotor = 0x02;
constexpr uint8_t kStatShellOpen = 0x10;
constexpr uint8_t kStatReading = 0x20;
constexpr uint8_t kStatPlaying = 0x80;
constexpr uint8_t kCodeRead = 0xFA;
constexpr uint8_t kNoCode = 0xFF;
constexpr int32_t kDelay = 2048;
constexpr int32_t kSeekTimeAfterUse = 1000;

CdromState& S()
{
  return cdromState;
}

uint8_t Bin(uint8_t bcd)
{
  return static_cast<uint8_t>((bcd >> 4) * 10 + (bcd & 0x0F));
}

void RespondText(const char (&text)[9])
{
  std::memcpy(S().response, text, 8);
  S().responseCount = 8;
  S().responseReadPos = 0;
  S().responseReady = 1;
}

void RespondStat(uint8_t code)
{
  cdromRespond({S().driveStat});
  S().irqCode = code;
}

void MotorOnAndRespond(uint8_t code)
{
  S().driveStat |= kStatMotor;
  RespondStat(code);
}

void CancelReadEvent()
{
  iopCpuRegs.pendingEvents &= ~(1u << kIopEventCdromRead);
}

void StopPlay()
{
  if (S().playing)
  {
    S().driveStat &= ~kStatPlaying;
    S().playing = 0;
  }
}

void StopStep()
{
  StopPlay();
  if (S().reading)
  {
    S().reading = 0;
    CancelReadEvent();
  }
}

int32_t TakeSeekTime()
{
  const int32_t delay = cdromSeekTime;
  cdromSeekTime = kSeekTimeAfterUse;
  return delay;
}

void StartRead(int32_t kind)
{
  if (S().reading)
    CancelReadEvent();
  S().reading = kind;
  S().driveStat &= ~kStatError;
  S().readStarted = 1;
  S().dataRequest = 0xFF;
}

void Setloc()
{
  uint8_t next[3] = {Bin(S().params[0]), Bin(S().params[1]), Bin(S().params[2])};
  if (next[0] == 0 && next[1] == 0 && next[2] == 0)
    std::memcpy(next, S().seekPosition, 3);
  const int32_t sectors = (next[0] - S().playPosition[0]) * 4500 + (next[1] - S().playPosition[1]) * 75 +
                          (next[2] - S().playPosition[2]);
  std::memcpy(S().playPosition, next, 3);
  S().playPosition[3] = 0;
  S().setlocPending = 1;
  const int32_t time = 100 * std::abs(sectors);
  cdromSeekTime = time <= kSeekTimeAfterUse ? kSeekTimeAfterUse : time;
}

// The delay of a command's first response, after the effect of its write; -1 for an unknown code.
int32_t WriteCommand(uint8_t code)
{
  switch (code)
  {
    case 0x00:
    case 0x01:
    case 0x07:
    case 0x0F:
    case 0x10:
    case 0x11:
    case 0x13:
    case 0x14:
    case 0x19:
    case 0x1A:
    case 0x1E: return kDelay;
    case 0x02: Setloc(); return kDelay;
    case 0x03:
      if (S().setlocPending)
      {
        std::memcpy(S().seekPosition, S().playPosition, 4);
        S().setlocPending = 0;
      }
      S().playing = 1;
      S().reading = 2;
      S().driveStat &= ~kStatError;
      S().readStarted = 1;
      S().dataRequest = 0xFF;
      return TakeSeekTime();
    case 0x04:
      if (S().currentTrack <= 169)
        S().currentTrack++;
      return kDelay;
    case 0x05:
      if (S().currentTrack >= 2)
        S().currentTrack--;
      return kDelay;
    case 0x06: StartRead(1); return TakeSeekTime();
    case 0x1B: StartRead(2); return TakeSeekTime();
    case 0x08:
    case 0x0A:
    case 0x1C: StopStep(); return kDelay;
    case 0x09: StopStep(); return 262144;
    case 0x0B: S().audioOn = 0; return kDelay;
    case 0x0C: S().audioOn = 1; return kDelay;
    case 0x0D:
      S().file = S().params[0];
      S().channel = S().params[1];
      return kDelay;
    case 0x0E:
      S().mode = S().params[0];
      if (S().mode & 1)
      {
        StopPlay();
        cdvdState.discType = 0x11;
      }
      cdromSetReadSpeed(cdvdState.speedFactor);
      return kDelay;
    case 0x15:
    case 0x16:
      std::memcpy(S().seekPosition, S().playPosition, 4);
      return TakeSeekTime();
    default: return -1;
  }
}

void GetTN()
{
  S().driveStat |= kStatMotor;
  cdromRespond({S().driveStat, 0, 0});
  CdvdTrackRange range{};
  if (cdvdActiveSource->queryTrackRange(&range) != 0)
  {
    S().irqCode = 5;
    S().response[0] |= kStatError;
    return;
  }
  S().trackRange[0] = range.first;
  S().trackRange[1] = range.last;
  S().response[1] = cdromBcd(range.first);
  S().response[2] = cdromBcd(range.last);
  S().irqCode = 3;
}

void GetTD()
{
  S().tdTrack = Bin(S().params[0]);
  S().driveStat |= kStatMotor;
  CdvdTrackInfo track{};
  if (cdvdActiveSource->queryTrack(S().tdTrack, &track) != 0)
  {
    S().responseCount = 4;
    S().responseReadPos = 0;
    S().responseReady = 1;
    S().irqCode = 5;
    S().response[0] |= kStatError;
    return;
  }
  const uint32_t lba = track.start_sector + 150;
  S().trackTime[0] = cdromBcd(lba / 4500);
  S().trackTime[1] = cdromBcd(lba / 75 % 60);
  S().trackTime[2] = cdromBcd(lba % 75);
  cdromRespond({S().driveStat, S().trackTime[2], S().trackTime[1], S().trackTime[0]});
  S().irqCode = 3;
}

void Test()
{
  switch (S().params[0])
  {
    case 0x20: cdromRespond({0x98, 0x06, 0x10, 0xC3}); break;
    case 0x22: RespondText("for Euro"); break;
    case 0x23:
    case 0x24: RespondText("CXD2940Q"); break;
    default: break;
  }
  S().irqCode = 3;
}

void Second(uint8_t code)
{
  S().pendingCode = code;
  S().pendingDelay = kDelay;
}

void StartReading()
{
  if (!S().reading)
    return;
  MotorOnAndRespond(3);
  cdromBeginSectorRead();
  iopScheduleEvent(kIopEventCdromRead, static_cast<int32_t>(S().mode & 0x80 ? cdromReadTime >> 1 : cdromReadTime));
}

void Answer(uint8_t code)
{
  switch (code)
  {
    case 0x00:
    case 0x02:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E: MotorOnAndRespond(3); break;
    case 0x01:
      S().driveStat &= ~kStatShellOpen;
      RespondStat(3);
      break;
    case 0x03:
      RespondStat(3);
      S().driveStat |= kStatPlaying | kStatMotor;
      break;
    case 0x04:
    case 0x05: MotorOnAndRespond(2); break;
    case 0x07:
      S().driveStat |= (S().driveStat & kStatMotor) ? kStatReading : kStatMotor;
      RespondStat(2);
      break;
    case 0x08:
      S().driveStat &= ~kStatMotor;
      RespondStat(2);
      break;
    case 0x09:
      RespondStat(3);
      Second(0x29);
      break;
    case 0x0A:
      cdromRespond({kStatMotor});
      S().irqCode = 3;
      S().driveStat = kStatMotor;
      Second(0x2A);
      break;
    case 0x0F:
      S().driveStat |= kStatMotor;
      cdromRespond({S().driveStat, static_cast<uint8_t>(S().mode), static_cast<uint8_t>(S().file),
               static_cast<uint8_t>(S().channel), 0, 0});
      S().irqCode = 3;
      break;
    case 0x10:
      cdromRespond({S().transfer[0], S().transfer[1], S().transfer[2], S().transfer[3], S().transfer[4], S().transfer[5],
               S().transfer[6], S().transfer[7]});
      S().irqCode = 3;
      break;
    case 0x11:
    {
      const uint8_t* p = S().position;
      cdromRespond({0x01, 0x01, p[0], cdromBcd(Bin(p[1]) - 2), p[2], p[0], p[1], p[2]});
      S().irqCode = 3;
      break;
    }
    case 0x13: GetTN(); break;
    case 0x14: GetTD(); break;
    case 0x15:
    case 0x16:
      MotorOnAndRespond(3);
      Second(static_cast<uint8_t>(code + 0x20));
      break;
    case 0x19: Test(); break;
    case 0x1A:
      MotorOnAndRespond(3);
      Second(0x3A);
      break;
    case 0x1C:
      cdromRespond({kStatMotor});
      S().irqCode = 3;
      S().driveStat = kStatMotor;
      break;
    case 0x1E:
      MotorOnAndRespond(3);
      Second(0x3E);
      break;
    case 0x29:
      S().driveStat = static_cast<uint8_t>((S().driveStat & ~0x22) | kStatMotor);
      RespondStat(2);
      break;
    case 0x2A:
      RespondStat(2);
      S().initDone = 1;
      break;
    case 0x35:
    case 0x36:
    case 0x3E: MotorOnAndRespond(2); break;
    case 0x3A:
      cdromRespond({0x00, 0x80, 0x00, 0x00, 'V', 'E', 'M', 'X'});
      S().irqCode = 2;
      break;
    case kCodeRead: StartReading(); break;
    default: S().irqCode = 2; break;
  }
}

} // namespace

uint8_t cdromBcd(int32_t value)
{
  return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}

void cdromRespond(std::initializer_list<uint8_t> bytes)
{
  std::memset(cdromState.response, 0, sizeof(cdromState.response));
  uint8_t count = 0;
  for (const uint8_t b : bytes)
    cdromState.response[count++ & 7] = b;
  cdromState.responseCount = count;
  cdromState.responseReadPos = 0;
  cdromState.responseReady = 1;
}

CdromState cdromState;
uint32_t cdromReadTime = 0;
int32_t cdromSeekTime = 2048;

const char* const cdromCommandNames[0x20] = {
  "CdlSync",    "CdlNop",      "CdlSetloc",  "CdlPlay",    "CdlForward", "CdlBackward", "CdlReadN",   "CdlStandby",
  "CdlStop",    "CdlPause",    "CdlInit",    "CdlMute",    "CdlDemute",  "CdlSetfilter", "CdlSetmode", "CdlGetparam",
  "CdlGetlocL", "CdlGetlocP",  "Cdl18",      "CdlGetTN",   "CdlGetTD",   "CdlSeekL",    "CdlSeekP",   nullptr,
  nullptr,      "CdlTest",     "CdlID",      "CdlReadS",   "CdlReset",   nullptr,       "CDlReadToc", nullptr,
};

uint8_t cdromReadReg0()
{
  S().ctrl = static_cast<uint8_t>((S().ctrl & 0x87) | 0x18 | (S().responseReady ? 0x20 : 0) | (S().dataReady ? 0x40 : 0));
  iopHwRegs[0x1800] = S().ctrl;
  return S().ctrl;
}

uint8_t cdromReadReg1()
{
  uint8_t value = 0;
  if (S().responseReady && (S().ctrl & 1))
  {
    value = S().response[S().responseReadPos++ & 7];
    if (S().responseReadPos >= S().responseCount)
      S().responseReady = 0;
  }
  iopHwRegs[0x1801] = value;
  return value;
}

uint8_t cdromReadReg2()
{
  if (!S().dataRequest)
    return 0;
  // Past the end of the sector the register reads 0 and the position stays at the end.
  if (S().readPos >= kCdromTransferBytes)
    return 0;
  return S().transfer[S().readPos++];
}

uint8_t cdromReadReg3()
{
  uint8_t value;
  if (S().irqCode == 0)
    value = 0;
  else if (S().ctrl & 1)
    value = S().irqCode | 0xE0;
  else
    value = 0xFF;
  iopHwRegs[0x1803] = value;
  return value;
}

void cdromWriteReg0(uint8_t value)
{
  S().ctrl = static_cast<uint8_t>((S().ctrl & 0xFC) | value);
  if (value == 0)
  {
    S().paramCount = 0;
    S().paramWritePos = 0;
    S().responseReady = 0;
  }
}

void cdromWriteReg1(uint8_t value)
{
  S().lastCommand = value;
  S().dataReady = 0;
  if (S().ctrl & 1)
    return;
  const int32_t delay = WriteCommand(value);
  if (delay < 0)
  {
    LogVerboseWarning("Unknown CD Cmd: %x\n", value);
    return;
  }
  S().ctrl |= 0x80;
  S().irqCode = 0;
  S().pendingCode = (value == 0x06 || value == 0x1B) ? kCodeRead : value;
  iopScheduleEvent(kIopEventCdromInterrupt, delay);
}

void cdromWriteReg2(uint8_t value)
{
  if (!(S().ctrl & 1))
  {
    if (S().paramWritePos <= 7)
    {
      S().params[S().paramWritePos++] = value;
      S().paramCount++;
    }
    return;
  }
  if (value == 7)
  {
    S().paramCount = 0;
    S().paramWritePos = 0;
    S().responseReady = 0;
    S().ctrl = 0;
  }
  else
  {
    S().interruptEnable = value;
  }
}

void cdromWriteReg3(uint8_t value)
{
  if (value == 0x80 && !(S().ctrl & 1) && S().dataRequest == 0)
  {
    S().dataRequest = 1;
    S().readPos = (S().mode & 0x20) ? 0 : 12;
  }
  else if (value == 7 && (S().ctrl & 1))
  {
    S().irqCode = 0;
    if (S().pendingCode == 0)
      return;
    if (S().pendingCode == kNoCode)
      S().pendingCode = 0;
    else
      iopScheduleEvent(kIopEventCdromInterrupt, S().pendingDelay);
  }
}

void cdromOnInterruptEvent()
{
  if (S().irqCode != 0)
  {
    iopScheduleEvent(kIopEventCdromInterrupt, kDelay);
    return;
  }
  const uint8_t code = S().pendingCode;
  S().pendingCode = kNoCode;
  S().ctrl &= ~0x80;
  Answer(code);
  if (S().irqCode != 0 && S().interruptEnable != 0x18)
    iopHwWrite32(IopHw::IStat, iopHwRead32(IopHw::IStat) | 4);
}
