#pragma once

#include "CpuTexture.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// A device that records each call of the virtual operations with its arguments and keeps
// texture contents in memory. Stretches are carried out on the CPU (nearest texel, write mask
// honoured) so that tests can see what reached a texture; pending clears are resolved when a
// texture is drawn into or read, as a back end would.
class RecordingDevice : public GSDevice
{
public:
  struct Call
  {
    std::string op;
    GSTexture* src = nullptr;
    GSTexture* dst = nullptr;
    GSRectF src_rect{};
    GSRectF dst_rect{};
    GSConvertKey key;
    bool linear = false;
    int32_t shader = -1;
    std::array<float, 4> constants{};
    // MergeCircuits only.
    std::array<GSTexture*, 3> sources{};
    std::array<GSRectF, 3> src_rects{};
    std::array<GSRectF, 3> dst_rects{};
    uint64_t pmode = 0;
    uint64_t extbuf = 0;
    uint32_t bg_color = 0;
    // ApplyCAS only.
    GSCASConstants cas{};
    bool sharpen_only = false;
    // BeginPresent only.
    bool frame_skip = false;
    // PresentRectToDisplay only: the display shader and the shader time.
    float shader_time = 0.0f;
    // CreateBackendTexture only.
    GSTextureUsage usage = GSTextureUsage::Sampled;
    GSTextureFormat format = GSTextureFormat::Invalid;
    int32_t width = 0, height = 0, levels = 0;
  };

  explicit RecordingDevice(uint32_t max_texture_size = 4096);
  ~RecordingDevice() override;

  // The calls of one operation, in order.
  std::vector<Call> CallsOf(const std::string& op) const;
  void ClearCalls() { calls.clear(); }

  FeatureSupport& features() { return m_features; }
  WindowInfo& window() { return m_window_info; }
  void SetMaxTextureSize(uint32_t size) { m_max_texture_size = size; }
  bool ListsInPool(const GSTexture* texture);

  std::vector<Call> calls;
  std::vector<GSRect> hw_draw_scissors;
  std::vector<GSHWDrawDesc> hw_draws;  // the descriptions ExecuteHWDraw was given
  int fail_creations = 0;       // so many next texture creations fail
  bool cas_succeeds = true;     // what ApplyCAS answers
  bool downloads_fail = false;  // NewDownloadTexture gives null
  bool maps_fail = false;       // download textures made from now on fail to map
  // What the next BeginPresent calls answer, front first; OK once empty.
  std::deque<PresentResult> present_results;

  GSTexture* CreateBackendTexture(GSTextureUsage usage, int32_t width, int32_t height, int32_t levels,
                                  GSTextureFormat format) override;
  void MergeCircuits(GSTexture* const* sources, const GSRectF* src_rects, GSTexture* destination,
                     const GSRectF* dst_rects, uint64_t pmode, uint64_t extbuf, uint32_t bg_color,
                     bool linear) override;
  void ApplyInterlace(GSTexture* source, const GSRectF& src_rect, GSTexture* destination, const GSRectF& dst_rect,
                      int32_t shader, bool linear, const std::array<float, 4>& constants) override;
  void ApplyFXAA(GSTexture* source, GSTexture* destination) override;
  void ApplyShadeBoost(GSTexture* source, GSTexture* destination, const std::array<float, 4>& params) override;
  bool ApplyCAS(GSTexture* source, GSTexture* destination, bool sharpen_only,
                const GSCASConstants& constants) override;
  void DoStretchRectConvert(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                            const GSRectF& dst_rect, GSConvertKey key, bool linear) override;
  RenderAPI QueryRenderAPI() const override { return RenderAPI::Vulkan; }
  bool HasSwapChainSurface() const override { return false; }
  void ReleaseSwapChainSurface() override {}
  bool RecreateSurfaceForWindow() override { return true; }
  void ResizeWindow(int32_t, int32_t, float) override {}
  bool IsDXGIDevice() const override { return false; }
  PresentResult BeginPresent(bool frame_skip) override;
  void EndPresent() override { Record("EndPresent", nullptr, nullptr); }
  void SetVSyncMode(GSVSyncMode mode, bool allow_present_throttle) override;
  std::string DescribeDriver() const override { return "recording"; }
  bool EnableGPUTiming(bool) override { return true; }
  float TakeAccumulatedGPUTime() override { return 0.0f; }
  bool EnableShaderStats(bool) override { return true; }
  ShaderStats TakeShaderStats() override { return {}; }
  void BeginDebugScope(const char*) override {}
  void EndDebugScope() override {}
  void AddDebugMarker(const char*) override {}
  std::unique_ptr<GSDownloadTexture> NewDownloadTexture(uint32_t width, uint32_t height,
                                                        GSTextureFormat format) override;
  // Records the source rectangle as src_rect and the destination one as dst_rect; copies texels.
  void CopyTextureRegion(GSTexture* source, GSTexture* destination, const GSRect& rect, uint32_t dx,
                         uint32_t dy) override;
  void PresentRectToDisplay(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                            const GSRectF& dst_rect, DisplayShader shader, float shader_time, bool linear) override;
  void LoadPaletteTexture(GSTexture*, float, uint32_t, uint32_t, GSTexture*, uint32_t, uint32_t) override {}
  // Recorded with the source scale in constants[0] and the indexed width in width; nothing drawn.
  void MakeIndexedTexture(GSTexture* source, float scale, uint32_t x, uint32_t y, uint32_t buffer_width,
                          uint32_t psm, GSTexture* destination, uint32_t dst_buffer_width, uint32_t dst_psm) override;
  // Recorded with the factor in width; nothing drawn.
  void DownsampleFiltered(GSTexture* source, GSTexture* destination, uint32_t factor, int32_t offset_x,
                          int32_t offset_y, const GSRectF& dst_rect) override;
  // Recorded by its scissor in hw_draw_scissors; nothing drawn.
  void ExecuteHWDraw(GSHWDrawDesc& desc) override;
  void ResetSamplerCache() override {}

private:
  Call& Record(const char* op, GSTexture* src, GSTexture* dst);

  std::vector<GSTexture*> m_created;
};
