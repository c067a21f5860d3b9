#include "vemux/CDVD/CdvdDrive.h"

#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/VM/VMManagerLinks.h"

#include "common/Logger.h"

#include <atomic>

namespace {

constexpr LogColor kTrayColor = 2;

// Set by cdvdOnNewDisc on whichever thread the source reports from.
std::atomic<bool> s_media_changed{false};

bool InFastBootPhase()
{
  return VMManager::Internal::Links().InFastBootPhase();
}

void Tray(const char* message)
{
  LogVerboseColoured(kTrayColor, "%s", message);
}

// The disc type from the source, and the disc's end sector when there is a disc.
void DetectDisc()
{
  cdvdState.discType = static_cast<uint8_t>(cdvdDetectDiscType());
  if (cdvdState.discType != CdvdDiscNone)
  {
    CdvdTrackInfo disc{};
    cdvdCurrentSource().queryTrack(0, &disc);
    cdvdState.maxSector = disc.start_sector;
  }
}

void MediaReady()
{
  cdvdState.trayState = kCdvdTrayClosed;
  cdvdState.nCmdStatus = kCdvdReady;
  cdvdSetDriveStatus(kCdvdPaused);
  if (cdvdActiveSourceType() != CdvdSourceType::NoDisc)
    Tray("Media ready to use");
}

// The drive's side of a disc change: the source's cached type is dropped and the new disc
// detected; then either the drive seeks the new disc (after a simulated eject, or while a fast
// boot runs) or it simulates the eject first.
void ChangeMedia()
{
  cdvdResetDiscTypeCache();
  DetectDisc();
  if (InFastBootPhase() || cdvdState.trayState == kCdvdTrayEjected)
  {
    if (cdvdState.discType == CdvdDiscNone)
      return;
    Tray("Seeking new media");
    cdvdState.nCmdStatus = kCdvdBusy;
    cdvdSetDriveStatus(kCdvdSeeking);
    cdvdState.spinning = 1;
    cdvdState.trayState = kCdvdTrayDetecting;
    cdvdState.trayTimer = 3;
    return;
  }
  Tray("Ejecting media");
  cdvdSetDriveStatus(kCdvdTrayOpen);
  cdvdState.nCmdStatus = kCdvdBusy;
  cdvdState.trayState = kCdvdTrayEjected;
  cdvdState.spinning = 0;
  cdvdSetIrq(kCdvdIrqDiscChanged);
  if (cdvdState.discType != CdvdDiscNone)
    cdvdState.trayTimer = 3;
}

} // namespace

void cdvdOnNewDisc()
{
  s_media_changed.store(true, std::memory_order_release);
}

void cdvdApplyMediaChange()
{
  if (s_media_changed.exchange(false, std::memory_order_acq_rel))
    ChangeMedia();
}

uint8_t cdvdCtrlTrayOpen()
{
  if (cdvdState.driveStatus & kCdvdTrayOpen)
    return 0x80;
  Tray("Open virtual disk tray");
  if (cdvdActiveSourceType() == CdvdSourceType::Disc)
  {
    ChangeMedia();
    return 0;
  }
  DetectDisc();
  cdvdSetDriveStatus(kCdvdTrayOpen);
  cdvdState.nCmdStatus = kCdvdTrayOpenStatus;
  cdvdState.spinning = 0;
  cdvdSetIrq(kCdvdIrqDiscChanged);
  return 0;
}

uint8_t cdvdCtrlTrayClose()
{
  if (!(cdvdState.driveStatus & kCdvdTrayOpen))
    return 0x80;
  Tray("Close virtual disk tray");
  if (InFastBootPhase())
  {
    Tray("Media already loaded (fast boot)");
    cdvdState.driveStatusLatch |= kCdvdPaused;
    cdvdState.nCmdStatus = kCdvdReady;
    cdvdState.driveStatus = kCdvdPaused;
    cdvdState.spinning = 1;
    cdvdState.trayTimer = 0;
    cdvdState.trayState = kCdvdTrayClosed;
  }
  else
  {
    Tray("Detecting media");
    cdvdState.nCmdStatus = kCdvdBusy;
    cdvdState.driveStatus = kCdvdStopped;
    cdvdState.spinning = 0;
    cdvdState.trayTimer = 3;
    cdvdState.trayState = kCdvdTrayDetecting;
  }
  DetectDisc();
  return 0;
}

void cdvdTrayTick()
{
  if (cdvdState.trayTimer == 0 || --cdvdState.trayTimer != 0)
    return;
  switch (cdvdState.trayState)
  {
    case kCdvdTrayClosed: MediaReady(); break;
    case kCdvdTrayDetecting:
      Tray("Seeking new disc");
      cdvdSetDriveStatus(kCdvdSeeking);
      cdvdState.trayTimer = 2;
      cdvdState.trayState = kCdvdTraySpinningUp;
      break;
    case kCdvdTraySpinningUp:
      cdvdState.spinning = 1;
      MediaReady();
      break;
    case kCdvdTrayEjected: cdvdCtrlTrayClose(); break;
    case kCdvdTrayDiscChange:
      cdvdCtrlTrayOpen();
      if (cdvdState.discType != CdvdDiscNone || cdvdActiveSourceType() == CdvdSourceType::NoDisc)
      {
        cdvdState.trayTimer = 3;
        cdvdState.trayState = kCdvdTrayEjected;
        Tray("Simulating ejected media");
      }
      break;
    default: break;
  }
}

uint8_t cdvdMediaStatus()
{
  if (cdvdState.trayState == kCdvdTrayDetecting || cdvdState.discType == CdvdDiscNone)
    return 1;
  if (cdvdIsLayeredDisc() || cdvdState.discType == CdvdDiscDvdVideo)
  {
    int32_t dual = 0;
    uint32_t layer1 = 0;
    cdvdCurrentSource().queryLayers(&dual, &layer1);
    return dual > 0 ? 4 : 3;
  }
  return 2;
}
