#include "vemux/CDVD/CdvdCommands.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/Config/Config.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopRegisters.h"

#include <algorithm>
#include <cmath>

// All of the timing is in single precision, truncated towards zero, as the drive's firmware
// tables were measured.

namespace {

struct DiscConstants
{
  // Rotations per minute and sectors per second at speed 1, and the highest speed in CLV.
  int32_t baseRpm;
  int32_t sectorsPerSecond;
  float highestClvSpeed;
  // Sector distances below which a read needs no seek, and below which a seek is a fast one.
  uint32_t contiguous;
  uint32_t fastSeek;
};

constexpr DiscConstants kCd{497, 75, 10.3f, 8, 4371};
constexpr DiscConstants kDvd{1515, 675, 1.6f, 16, 14764};

constexpr int32_t kFastSeekCycles = 1105920;
constexpr int32_t kFullSeekCycles = 3686400;
constexpr float kSpindleChangeFactor = 0.054950494f;
constexpr uint32_t kCdSpan = 360000;
constexpr uint32_t kDvdSpan = 2298496;

const DiscConstants& Constants(bool dvd)
{
  return dvd ? kDvd : kCd;
}

float Clock()
{
  return static_cast<float>(iopClockRate);
}

bool Cav()
{
  return (cdvdState.spindleCtrl & 0x80) != 0;
}

// Where the head's target lies between the inner and outer edge, 0 to 1 (of its layer).
float Position()
{
  uint32_t offset = 0;
  uint32_t span = kCdSpan;
  if (cdvdIsLayeredDisc())
  {
    int32_t dual = 0;
    uint32_t layer1 = 0;
    cdvdCurrentSource().queryLayers(&dual, &layer1);
    offset = cdvdState.seekTarget >= layer1 ? layer1 : 0;
    span = kDvdSpan;
  }
  return static_cast<float>(cdvdState.seekTarget - offset) / static_cast<float>(span);
}

float ClvSpeed(bool dvd)
{
  return std::min(Constants(dvd).highestClvSpeed, static_cast<float>(cdvdState.speedFactor));
}

// Rotations per minute.
float RotationSpeed(bool dvd)
{
  const DiscConstants& c = Constants(dvd);
  if (Cav())
    return static_cast<float>(c.baseRpm * static_cast<int32_t>(cdvdState.speedFactor));
  return ClvSpeed(dvd) * static_cast<float>(c.baseRpm) * ((Position() * -0.6f + 1.0f) + 0.4f);
}

int32_t RotationCycles(float rpm)
{
  return static_cast<int32_t>((Clock() / 1000.0f) * (1000.0f / (rpm / 60.0f)));
}

uint32_t SectorTime(bool dvd)
{
  const DiscConstants& c = Constants(dvd);
  if (Cav())
  {
    const int32_t perSecond = c.sectorsPerSecond * static_cast<int32_t>(cdvdState.speedFactor);
    return static_cast<uint32_t>(Clock() / (static_cast<float>(perSecond) * (Position() * 0.6f + 0.4f)));
  }
  return static_cast<uint32_t>(Clock() / (ClvSpeed(dvd) * static_cast<float>(c.sectorsPerSecond)));
}

int32_t FastCdvd(int32_t cycles)
{
  if (g_emulator_config.Speedhacks.fastCDVD && cycles >= 2 && cycles <= kFullSeekCycles - 1)
    return static_cast<int32_t>(static_cast<float>(cycles) * 0.5f);
  return cycles;
}

bool SectorReadyPending()
{
  return (iopCpuRegs.pendingEvents & (1u << kIopEventCdvdSectorReady)) != 0;
}

} // namespace

void cdvdCancelEvent(int32_t id)
{
  iopCpuRegs.pendingEvents &= ~(1u << id);
}

void cdvdScheduleRead(int32_t cycles)
{
  iopScheduleEvent(kIopEventCdvdRead, FastCdvd(cycles));
}

void cdvdScheduleSectorReady(int32_t cycles)
{
  if (!SectorReadyPending())
    iopScheduleEvent(kIopEventCdvdSectorReady, FastCdvd(cycles));
}

int32_t cdvdRotationTime(bool dvd)
{
  return RotationCycles(RotationSpeed(dvd));
}

void cdvdOnSectorReadyEvent()
{
  const uint8_t buffered = cdvdState.sectorsBuffered;
  if (buffered < 15)
  {
    cdvdState.sectorsBuffered = static_cast<uint8_t>(buffered + 1);
    cdvdScheduleSectorReady(static_cast<int32_t>(cdvdState.sectorTime));
    return;
  }
  cdvdState.sectorsBuffered = 16;
  if (!cdvdState.readPending)
    cdvdSetDriveStatus(kCdvdPaused);
}

int32_t cdvdStartSeek(uint32_t target, bool dvd, bool toClv)
{
  const float clock = Clock();
  const int32_t transfer = static_cast<int32_t>(cdvdState.blockSize / 4 * 12);
  cdvdState.seekTarget = target;
  const uint32_t difference = target - cdvdState.curSector;
  uint32_t d = static_cast<int32_t>(difference) < 0 ? 0u - difference : difference;
  cdvdState.nCmdStatus = kCdvdBusy;
  cdvdState.atTarget = 0;
  cdvdState.readPending = 1;
  const int32_t oldRotation = cdvdState.rotationTime;
  cdvdState.rotationTime = cdvdRotationTime(dvd);
  cdvdState.sectorTime = SectorTime(dvd);

  int32_t t = 0;
  int32_t extra = 0;
  bool seeked = false;
  bool measureDistance = true;
  if (toClv && cdvdState.spinning)
  {
    // The spindle slows from CAV to CLV.
    const float change = std::fabs(clock / static_cast<float>(cdvdState.rotationTime) * 60.0f -
                                   clock / static_cast<float>(oldRotation) * 60.0f);
    t = static_cast<int32_t>(change * kSpindleChangeFactor * (clock / 1000.0f));
    cdvdState.sectorsBuffered = 0;
    cdvdCancelEvent(kIopEventCdvdSectorReady);
    cdvdSetDriveStatus(kCdvdSeeking);
  }
  else
  {
    cdvdSetDriveStatus(kCdvdSeeking);
    if (!cdvdState.spinning)
    {
      // Spin-up from standstill.
      extra = static_cast<int32_t>(iopClockRate / 3);
      cdvdState.spinning = 1;
      cdvdState.sectorsBuffered = 0;
      cdvdScheduleSectorReady(static_cast<int32_t>(iopClockRate / 3 + cdvdState.sectorTime));
      measureDistance = false;
    }
  }

  if (measureDistance)
  {
    const DiscConstants& c = Constants(dvd);
    if (d >= c.contiguous)
    {
      cdvdState.sectorsBuffered = 0;
      cdvdCancelEvent(kIopEventCdvdSectorReady);
      extra = d < c.fastSeek ? kFastSeekCycles : kFullSeekCycles;
      seeked = true;
    }
    else if (t != 0 || cdvdState.pendingAction == kCdvdActionSeek)
    {
      // A spindle change or a seek command pays no read-ahead bookkeeping.
    }
    else if (d == 0)
    {
      cdvdSetDriveStatus(kCdvdReading);
      cdvdState.atTarget = 1;
      cdvdState.readPending = 1;
      cdvdState.retryCount = 0;
      if (cdvdState.sectorsBuffered > 0)
        return transfer;
      if (SectorReadyPending())
        extra = iopEventCyclesLeft(kIopEventCdvdSectorReady) + transfer;
      else
        d = 1;
    }
    else
    {
      if (d < cdvdState.sectorsBuffered)
      {
        cdvdState.sectorsBuffered = static_cast<uint8_t>(cdvdState.sectorsBuffered - d);
      }
      else
      {
        cdvdState.sectorsBuffered = 0;
        cdvdCancelEvent(kIopEventCdvdSectorReady);
      }
      d = 1;
    }
  }

  t += extra;
  if (seeked)
  {
    if (!SectorReadyPending())
      cdvdScheduleSectorReady(t);
    return t;
  }
  if ((d == 0 && cdvdState.pendingAction != kCdvdActionSeek) || cdvdState.sectorsBuffered > 0)
  {
    if (!SectorReadyPending())
    {
      t += static_cast<int32_t>(cdvdState.sectorTime);
      cdvdScheduleSectorReady(t);
    }
    return t + transfer;
  }
  // Half a rotation on average before the sector comes under the head, at the disc's own speed.
  t += RotationCycles(RotationSpeed(cdvdIsDvdDisc())) >> 1;
  if (cdvdState.pendingAction == kCdvdActionSeek)
  {
    cdvdState.sectorsBuffered = 0;
    cdvdCancelEvent(kIopEventCdvdSectorReady);
    return t;
  }
  t += static_cast<int32_t>(cdvdState.sectorTime);
  if (!SectorReadyPending())
    cdvdScheduleSectorReady(t);
  return t + transfer;
}
