#include "vemux/EE/EeVideoTiming.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include "common/Logger.h"

#include <iterator>

VideoTiming eeVideoTiming;
uint32_t gsVideoMode = 0;
uint8_t gsCrtcInterlaced = 0;

namespace {

// Lengths are kept in ten-thousandths of an EE cycle until they are split into whole cycles, so
// that the fractions of a line and of a field are not lost on the way.
constexpr double kEeCyclesPerSecondFixed = 2949120000000.0;
constexpr uint64_t kFixedOne = 10000;
// The drawn share of a scanline: 718 of its 858 pixel clocks, in single precision.
constexpr float kHRenderShare = 0.8368298f;
constexpr uint64_t kSmode1Cmod = 3ull << 13;
constexpr uint64_t kSmode2Ffmd = 1ull << 1;

constexpr const char* kModeNames[] = {"Unknown", "Unknown", "NTSC", "PAL", "VESA", "SDTV 480p", "SDTV 576p",
                                      "HDTV 720p", "HDTV 1080i", "HDTV 1080p", "DVD NTSC", "DVD PAL"};

bool IsNtscClass(uint32_t mode)
{
  return mode == 2 || mode == 10;
}

bool IsUnknownMode(uint32_t mode)
{
  return mode == 1 || mode > 11;
}

// The vertical rate of a mode with the given NTSC and PAL settings. A progressive picture on the
// broadcast timings sends whole fields of 263 or 314 lines, so its fields come less often.
double VerticalRate(uint32_t mode, float ntsc, float pal)
{
  const bool progressive = !gsDisplayAlternatesFields();
  switch (mode)
  {
    case 0:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9: return 60.0;
    case 2:
    case 10: return progressive ? ntsc + -0.11f : ntsc;
    case 3:
    case 11: return progressive ? pal + -0.24f : pal;
    default: return 59.94;
  }
}

uint32_t ScanlinesPerFrame(uint32_t mode)
{
  if (gsVideoModeIsPal(mode))
    return gsCrtcInterlaced ? 625 : 628;
  if (mode >= 4 && mode <= 7)
    return 525;
  if (mode == 8 || mode == 9)
    return 1125;
  return 526 - gsCrtcInterlaced;
}

bool IsCustomRate(uint32_t mode)
{
  const VemuxConfig::GraphicsOptions& gs = g_emulator_config.GS;
  if (IsNtscClass(mode))
    return gs.FramerateNTSC != 59.94f;
  if (gsVideoModeIsPal(mode))
    return gs.FrameratePAL != 50.0f;
  return false;
}

// A frame in fixed point for the rate; false when no 32-bit field length can come of it (a rate
// that is not positive and finite, or so low that a field outlasts the counters).
bool FixedFrameLength(double fps, uint64_t* frame)
{
  if (!(fps > 0.0))
    return false;
  const double length = kEeCyclesPerSecondFixed / fps;
  // A field (half the frame) in whole cycles must fit the record.
  if (!(length / 2.0 / kFixedOne < 4294967296.0))
    return false;
  *frame = static_cast<uint64_t>(length);
  return true;
}

void ComputeTiming(uint32_t mode, double fps, uint64_t frame)
{
  const bool pal = gsVideoModeIsPal(mode);
  const bool interlaced_mode = gsVideoModeIsInterlaced(mode);
  const bool progressive = !gsDisplayAlternatesFields();
  const uint32_t scanlines = ScanlinesPerFrame(mode);
  const uint64_t scanline = frame / scanlines;

  uint64_t h_render = static_cast<uint64_t>(kHRenderShare * static_cast<float>(scanline));
  uint64_t h_blank = scanline - h_render;
  // A mode without interlace shows all its lines in every field: its lines last half as long.
  if (!interlaced_mode)
  {
    h_render >>= 1;
    h_blank >>= 1;
  }

  // A progressive field runs half a line (NTSC) or one and a half lines (PAL) longer, and that
  // time goes to the vertical blank.
  const float extra = (progressive ? 1.0f : 0.0f) * (pal ? 1.5f : 0.5f);
  const uint64_t gs_blank = static_cast<uint64_t>(static_cast<double>(scanline) * (extra + (pal ? 3.0 : 3.5)));
  const uint64_t blank = static_cast<uint64_t>((extra + (pal ? 24.5f : 22.5f)) * static_cast<float>(scanline));
  const uint64_t render = frame / 2 - blank;

  // Whole cycles: the render part takes the cycle that the two dropped fractions make together,
  // so that a field stays half a frame; the lines' remaining loss is added once per field.
  const uint64_t h = h_render % kFixedOne + h_blank % kFixedOne;
  VideoTiming& t = eeVideoTiming;
  t.framesPerSecond = fps;
  t.gsBlankCycles = static_cast<uint32_t>(gs_blank / kFixedOne);
  t.blankCycles = static_cast<uint32_t>(blank / kFixedOne);
  t.renderCycles = static_cast<uint32_t>(render / kFixedOne + (render % kFixedOne + blank % kFixedOne >= kFixedOne));
  t.hBlankCycles = static_cast<uint32_t>(h_blank / kFixedOne);
  t.hRenderCycles = static_cast<uint32_t>(h_render / kFixedOne + (h >= kFixedOne));
  t.scanlinesPerFrame = scanlines;
  t.hsyncErrorCycles = static_cast<uint32_t>(((scanlines >> (interlaced_mode ? 1 : 0)) * (h % kFixedOne)) / kFixedOne);
}

// The phase in progress keeps its end: its start moves by what its length changed.
void KeepPhaseEnd(EeSyncCounter& counter, uint32_t new_length)
{
  const int32_t new_delta = static_cast<int32_t>(new_length);
  counter.startCycle += static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(counter.deltaCycles) -
                                                                   static_cast<uint32_t>(new_delta)));
  counter.deltaCycles = new_delta;
}

} // namespace

bool gsVideoModeIsInterlaced(uint32_t mode)
{
  return mode == 2 || mode == 3 || mode == 8 || mode == 10 || mode == 11;
}

bool gsVideoModeIsPal(uint32_t mode)
{
  return mode == 3 || mode == 11;
}

bool gsDisplayAlternatesFields()
{
  return (eeGsPrivRegs.SMODE1 & kSmode1Cmod) && (eeGsPrivRegs.SYNCV & 1);
}

const char* gsVideoModeName()
{
  return gsVideoMode < std::size(kModeNames) ? kModeNames[gsVideoMode] : "Unknown";
}

const char* gsScanModeName()
{
  if (!gsDisplayAlternatesFields())
    return "Progressive";
  return (eeGsPrivRegs.SMODE2 & kSmode2Ffmd) ? "Interlaced (Frame)" : "Interlaced (Field)";
}

double videoModeVerticalRate()
{
  const VemuxConfig::GraphicsOptions& gs = g_emulator_config.GS;
  return VerticalRate(gsVideoMode, gs.FramerateNTSC, gs.FrameratePAL);
}

void UpdateVSyncRate(bool force)
{
  double rate = videoModeVerticalRate();
  double fps = 0.5 * rate;
  if (eeVideoTiming.framesPerSecond == fps && !force && eeVideoTiming.videoMode == gsVideoMode)
    return;

  const uint32_t mode = gsVideoMode;
  if (IsUnknownMode(mode))
    LogError("VEMUX-Counters: Unknown video mode detected");
  uint64_t frame = 0;
  if (!FixedFrameLength(fps, &frame))
  {
    // A configured rate no field can be timed with; the mode's rate with the default settings
    // stands in.
    const VemuxConfig::GraphicsOptions defaults{};
    const double usable = VerticalRate(mode, defaults.FramerateNTSC, defaults.FrameratePAL);
    LogError("VEMUX-Counters: Refresh rate %f Hz is unusable, using %f Hz", rate, usable);
    rate = usable;
    fps = 0.5 * rate;
    FixedFrameLength(fps, &frame);
  }

  if (mode != 0 && mode != eeVideoTiming.videoMode)
    eeGsPrivRegs.CSR |= kGsCsrField;
  eeVideoTiming.videoMode = mode;
  ComputeTiming(mode, fps, frame);

  if (mode != 0)
  {
    LogInfoColoured(2, "UpdateVSyncRate: Mode Changed to %s.", gsVideoModeName());
    if (IsCustomRate(mode))
      LogInfoColoured(13, "  ... with user configured refresh rate: %.02f Hz", rate);
  }

  KeepPhaseEnd(eeHsyncCounter,
               eeHsyncCounter.phase == kSyncBlank ? eeVideoTiming.hBlankCycles : eeVideoTiming.hRenderCycles);
  const uint32_t vsync_length = eeVsyncCounter.phase == kSyncGsBlankPoint ? eeVideoTiming.gsBlankCycles
                                : eeVsyncCounter.phase == kSyncBlank      ? eeVideoTiming.blankCycles
                                                                          : eeVideoTiming.renderCycles;
  KeepPhaseEnd(eeVsyncCounter, vsync_length);
  eeRescheduleTimers();
  VMManager::Internal::VsyncRateChanged();
}
