// The GS's share of the user interface: the graphics hotkeys, the upscale step, the GS lines of
// the performance overlay, and the end of a turbo hold left over from an earlier machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class SmallStringBase;
struct HotkeyEntry;

// The 16 graphics hotkeys and the terminator, for the input layer to register.
extern const HotkeyEntry g_gs_hotkeys[];

// The GS performance line: the device's render API, the renderer and its counter averages.
void GSFormatStatsText(SmallStringBase& text);
// The GPU memory line; empty without a texture cache.
void GSFormatMemoryStatsText(SmallStringBase& text);
// Steps the configured upscale multiplier by +1 or -1 and applies it.
void GSAdjustUpscale(float delta);

// The "HoldTurbo" hotkey: turbo (or back to nominal from turbo) while the key is held in a live
// machine, and the mode from before the press when it is let go.
void HotkeyHoldTurbo(int32_t pressed);
// Ends a hold that an earlier machine left behind; every boot calls it.
void HotkeyResetTurboHold();

// What the hotkeys and the statistics texts reach of the renderer, the texture cache, the GS
// thread queue and the EE's video timing. The GS entry layer installs the real one (the machine
// one derived from it that adds the video timing); without it no renderer exists, so every queued
// action does nothing.
class GSHotkeyLinks
{
public:
  // Memory held by the texture cache and the device's texture pool, in bytes.
  struct MemoryUsage
  {
    uint64_t targets = 0;
    uint64_t sources = 0;
    uint64_t hash_cache = 0;
    uint64_t pool = 0;
  };

  virtual ~GSHotkeyLinks();

  // GS thread: the renderer and what it does for the hotkeys.
  virtual bool HasRenderer();
  virtual void RequestScreenshot(std::string_view path, int32_t gs_dump_frames);
  virtual void CancelScreenshot();
  virtual std::string MakeCaptureFileName();
  virtual bool StartVideoCapture(std::string file_name);
  virtual void StopVideoCapture();
  virtual bool IsCaptureActive();
  virtual void PurgeRendererCaches(bool sources, bool targets, bool hash_cache);
  virtual void RescanReplacementDirectory();
  // The display circuits' output resolution; false without a renderer.
  virtual bool OutputResolution(uint32_t* width, uint32_t* height);
  // False without a texture cache (software and null renderers).
  virtual bool TextureCacheMemory(MemoryUsage* usage);

  // The GS thread queue, from the thread that handles input.
  virtual void ApplySettings();
  virtual void FlipSoftwareRendering();
  virtual void WaitGS();

  // The guest's vertical refresh rate.
  virtual float GuestVerticalRate();
};

namespace GSHotkeys {
// Null restores the default links.
void SetLinks(GSHotkeyLinks* links);
GSHotkeyLinks& Links();
// The links installed with SetLinks; null while the default ones serve.
GSHotkeyLinks* InstalledLinks();
} // namespace GSHotkeys
