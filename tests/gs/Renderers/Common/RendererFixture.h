#pragma once

#include "DeviceFixture.h"
#include "RecordingDevice.h"

#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class SettingsInterface;

// A renderer whose display textures the test chooses, recording which circuits were fetched.
class PictureRenderer final : public GSRenderer
{
public:
  struct Display
  {
    GSTexture* texture = nullptr;
    float scale = 1.0f;
    int32_t y_offset = 0;
  };

  bool IsCoverageAlphaSupported() override { return false; }
  void Draw() override {}
  GSTexture* GetDisplayTexture(int circuit, float* scale, int32_t* y_offset) override;
  GSTexture* GetFeedbackDisplayTexture(float* scale) override;
  float GetUpscaleFactor() override { return upscale; }
  const std::string& ScreenshotPath() const { return m_screenshot_path; }
  int32_t DumpFrames() const { return m_dump_frames; }

  Display shared, circuit[2], feedback;
  float upscale = 1.0f;
  std::vector<int> fetched; // circuits asked for, -1 for the shared source, 2 for the feedback
};

// The later layers' side of the end of field, recorded into the device's call list so that the
// order of device and UI steps can be checked together.
class RecordingLinks final : public GSRendererLinks
{
public:
  explicit RecordingLinks(RecordingDevice& device) : m_device(device) {}

  void BeginUiFrame() override { Note("BeginUiFrame"); }
  void SkipUiFrame() override { Note("SkipUiFrame"); }
  void DrawOnScreenDisplay() override { Note("DrawOnScreenDisplay"); }
  void RenderFullscreenUI() override { Note("RenderFullscreenUI"); }
  uint8_t InternalFrameRateSource() override { return frame_rate_source; }
  void UpdatePerformanceStats(bool registers_written, bool framebuffer_blitted, bool skipped_present) override;
  void AccumulateGPUTime(float, uint64_t, uint64_t) override { Note("AccumulateGPUTime"); }
  std::string CurrentTitle(bool) override { return title; }
  std::string CurrentDiscSerial() override { return serial; }

  struct Update
  {
    bool registers_written, framebuffer_blitted, skipped_present;
  };
  std::vector<Update> updates;
  uint8_t frame_rate_source = 0;
  std::string title, serial;

private:
  void Note(const char* op) { m_device.calls.emplace_back().op = op; }

  RecordingDevice& m_device;
};

// One on-screen message as the device layer posted it.
struct PostedMessage
{
  std::string key, icon, text;
  float seconds;
};

// Sets an environment variable for the life of the object; the earlier value comes back after.
class ScopedEnvironment
{
public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
  std::string m_name;
  std::optional<std::string> m_saved;
};

// A renderer on the active recording device, with recording links and message sink, and the
// privileged registers of a 640 x 448 NTSC picture from circuit 1 at frame page 0.
class RendererTest : public DeviceTest
{
protected:
  RendererTest();
  ~RendererTest() override;

  // Replaces the renderer (there is one local memory at a time).
  template <typename T>
  T* MakeRenderer()
  {
    Destroy();
    auto* made = new T();
    made->regs = &regs;
    g_active_gs_renderer = made;
    return made;
  }
  GSRenderer& renderer() { return *g_active_gs_renderer; }
  PictureRenderer& picture() { return *static_cast<PictureRenderer*>(g_active_gs_renderer); }

  // The display circuits from the registers, as the vsync recomputes them.
  void RefreshCircuits();
  void VSync(uint32_t field = 0, bool registers_written = true);
  // The names of the recorded device and UI calls among `ops`, in order.
  std::vector<std::string> Sequence(const std::vector<std::string>& ops) const;
  // Messages posted since the test began (saver threads post too); the texts of those posted
  // under one key.
  static std::vector<PostedMessage> Messages();
  static std::vector<std::string> MessageTexts(const std::string& key);
  static void ClearMessages();

  // A texture with a distinct 32-bit value per pixel: x | y << 16 | tag << 28.
  CpuTexture* PatternTexture(int32_t width, int32_t height, uint32_t tag = 1);

  // Deletes the renderer, so that another one (made elsewhere) can take its place.
  void Destroy();

  GSPrivilegedRegs regs{};
  RecordingLinks links{device};
};

// The process's base settings layer: a layer is set once per process, so the first use installs
// one in memory and later uses share it.
SettingsInterface& TestBaseSettings();

uint64_t DisplayReg(uint32_t dx, uint32_t dy, uint32_t magh, uint32_t magv, uint32_t dw, uint32_t dh);
uint64_t DispfbReg(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t dbx = 0, uint32_t dby = 0);
