// The guest's video timing: the GS video mode set by the guest's CRTC set-up, and the lengths of
// fields, scanlines and blanks in EE cycles derived from it and from the configured NTSC and PAL
// rates. Every length is a count of EE cycles; nothing here reads a host clock.
#pragma once

#include <cstdint>

struct VideoTiming
{
  // Half the vertical rate: two fields make a frame.
  double framesPerSecond;
  // The gsVideoMode it was computed for.
  uint32_t videoMode;
  // One field each.
  uint32_t renderCycles;
  uint32_t blankCycles;
  // From the start of the vertical blank to the point the GS flags it.
  uint32_t gsBlankCycles;
  // The rounding loss of the horizontal timing per field, added to the line in progress.
  uint32_t hsyncErrorCycles;
  uint32_t hRenderCycles;
  uint32_t hBlankCycles;
  uint32_t scanlinesPerFrame;
};
static_assert(sizeof(VideoTiming) == 40);

extern VideoTiming eeVideoTiming;
// 0 none yet, 1 unknown, 2 NTSC, 3 PAL, 4 VESA, 5 SDTV 480p, 6 SDTV 576p, 7 HDTV 720p,
// 8 HDTV 1080i, 9 HDTV 1080p, 10 DVD NTSC, 11 DVD PAL; above 11 unknown.
extern uint32_t gsVideoMode;
// 1 when the last CRTC set-up asked for interlaced output.
extern uint8_t gsCrtcInterlaced;

// The modes whose frame spans two fields, and the PAL class (modes 3 and 11).
bool gsVideoModeIsInterlaced(uint32_t mode);
bool gsVideoModeIsPal(uint32_t mode);
// Whether the display really alternates fields (SMODE1 CMOD non-zero and SYNCV bit 0 set);
// otherwise it is progressive.
bool gsDisplayAlternatesFields();

// For the overlays: the mode's name ("Unknown" outside 2-11), and "Progressive",
// "Interlaced (Field)" or "Interlaced (Frame)".
const char* gsVideoModeName();
const char* gsScanModeName();
// The guest's vertical refresh rate in Hz.
double videoModeVerticalRate();
// Recomputes eeVideoTiming when the rate or the mode changed, or when forced, keeping the end of
// the blanking phases in progress.
void UpdateVSyncRate(bool force);
