#include "RendererFixture.h"
#include "gs/GSNtscDisplay.h"

#include "common/MemorySettingsInterface.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"

#include <algorithm>
#include <mutex>
#include <cstdlib>

GSTexture* PictureRenderer::GetDisplayTexture(int index, float* scale, int32_t* y_offset)
{
  fetched.push_back(index);
  const Display& d = index < 0 ? shared : circuit[index];
  *scale = d.scale;
  *y_offset = d.y_offset;
  return d.texture;
}

GSTexture* PictureRenderer::GetFeedbackDisplayTexture(float* scale)
{
  fetched.push_back(2);
  *scale = feedback.scale;
  return feedback.texture;
}

void RecordingLinks::UpdatePerformanceStats(bool registers_written, bool framebuffer_blitted, bool skipped_present)
{
  updates.push_back({registers_written, framebuffer_blitted, skipped_present});
  Note("UpdatePerformanceStats");
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : m_name(name)
{
  if (const char* saved = std::getenv(name))
    m_saved = saved;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment()
{
  if (m_saved)
    setenv(m_name.c_str(), m_saved->c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

uint64_t DisplayReg(uint32_t dx, uint32_t dy, uint32_t magh, uint32_t magv, uint32_t dw, uint32_t dh)
{
  return dx | uint64_t{dy} << 12 | uint64_t{magh} << 23 | uint64_t{magv} << 27 | uint64_t{dw} << 32 |
         uint64_t{dh} << 44;
}

uint64_t DispfbReg(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t dbx, uint32_t dby)
{
  return fbp | uint64_t{fbw} << 9 | uint64_t{psm} << 15 | uint64_t{dbx} << 32 | uint64_t{dby} << 43;
}

namespace {

std::mutex s_messages_mutex;
std::vector<PostedMessage> s_messages;

} // namespace

std::vector<PostedMessage> RendererTest::Messages()
{
  const std::lock_guard lock(s_messages_mutex);
  return s_messages;
}

void RendererTest::ClearMessages()
{
  const std::lock_guard lock(s_messages_mutex);
  s_messages.clear();
}

std::vector<std::string> RendererTest::MessageTexts(const std::string& key)
{
  std::vector<std::string> texts;
  for (const PostedMessage& m : Messages())
  {
    if (m.key == key)
      texts.push_back(m.text);
  }
  return texts;
}

SettingsInterface& TestBaseSettings()
{
  static MemorySettingsInterface base;
  if (!Host::Internal::BaseSettingsLayer())
    Host::Internal::SetBaseSettingsLayer(&base);
  return *Host::Internal::BaseSettingsLayer();
}

RendererTest::RendererTest()
{
  // Screenshot folders follow the base layer's "PreferEnglishGameList".
  TestBaseSettings();
  ClearMessages();
  GSMessages::SetSink([](std::string_view key, std::string_view icon, std::string_view text, float seconds) {
    const std::lock_guard lock(s_messages_mutex);
    s_messages.push_back({std::string(key), std::string(icon), std::string(text), seconds});
  });
  GSSetRendererLinks(&links);
  g_gs_active_options = VemuxConfig::GraphicsOptions{};
  SetNtscDisplay(regs);
  MakeRenderer<PictureRenderer>();
}

RendererTest::~RendererTest()
{
  GSRenderer::JoinScreenshotThreads();
  Destroy();
  GSReleaseSnapshotDownloadTexture(&device);
  GSSetRendererLinks(nullptr);
  GSMessages::SetSink(nullptr);
}

void RendererTest::Destroy()
{
  delete g_active_gs_renderer;
  g_active_gs_renderer = nullptr;
}

void RendererTest::RefreshCircuits()
{
  GSRenderer& r = renderer();
  r.RefreshDisplayCircuits();
  r.display.CheckSameSource();
  r.display.ComputeDisplayOffsets(r.scanmask_used != 0);
  r.display.ComputeFramebufferOffsets(r.scanmask_used != 0, regs.DISPFB1, regs.DISPFB2);
}

void RendererTest::VSync(uint32_t field, bool registers_written)
{
  RefreshCircuits();
  renderer().OnVSync(field, registers_written, renderer().NothingChangedSinceVSync());
}

std::vector<std::string> RendererTest::Sequence(const std::vector<std::string>& ops) const
{
  std::vector<std::string> seen;
  for (const RecordingDevice::Call& c : device.calls)
  {
    if (std::find(ops.begin(), ops.end(), c.op) != ops.end())
      seen.push_back(c.op);
  }
  return seen;
}

CpuTexture* RendererTest::PatternTexture(int32_t width, int32_t height, uint32_t tag)
{
  auto* t = static_cast<CpuTexture*>(
    device.GetRenderTarget(width, height, GSTextureFormat::Color, false, false));
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++)
      t->SetPixel32(x, y, static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 16 | tag << 28);
  return t;
}
