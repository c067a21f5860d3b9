#pragma once

#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"

#include <cstdint>
#include <memory>
#include <vector>

class GSTextureCache;

// The renderer of every hardware device: it keeps GPU copies of local memory in the texture
// cache it owns and shows the display circuits from the targets that hold them.
class GSRendererHW : public GSRenderer, public GSRendererHWServices
{
public:
  GSRendererHW();
  ~GSRendererHW() override;

  // -- Virtual operations of the renderer. --

  bool IsCoverageAlphaSupported() override;
  // A soft reset writes the targets back first, so that rendered data survives it.
  void ResetState(bool hardware_reset) override;
  void OnOptionsChanged(const VemuxConfig::GraphicsOptions& old_options) override;
  void Draw() override;
  void PurgeRendererCaches(bool sources, bool targets, bool hash_cache) override;
  void ReadbackRendererCache() override;
  void OnLocalMemoryWritten(const GIFRegBITBLTBUF& blit, const GSRect& rect) override;
  void OnLocalMemoryRead(const GIFRegBITBLTBUF& blit, const GSRect& rect, bool clut) override;
  void MoveLocalToLocal() override;
  GSTexture* GetDisplayTexture(int circuit, float* scale, int32_t* y_offset) override;
  GSTexture* GetFeedbackDisplayTexture(float* scale) override;
  void ShutdownRenderer() override;
  void ApplyGameFixes() override;
  void OnVSync(uint32_t field, bool registers_written, bool idle) override;
  bool IsUpscaling() override;
  float GetUpscaleFactor() override;
  float GetSourceScale() override;
  void LookupDisplayTarget(uint32_t bp, uint32_t psm, uint32_t width, GSTexture** texture, float* scale,
                           GSRect* rect) override;

  // -- What the texture cache asks about the draw in progress. --

  float GetScaledPixelOffset() override;
  bool IsDrawTargetBase(uint32_t bp, bool frame_only) override;
  bool DrawWritesFrame() override;
  bool CheckChannelShuffleSource(GSTextureCache::Target* target) override;
  int32_t RebaseDraw(int32_t frame_pages, int32_t depth_pages, int32_t dx, int32_t dy) override;
  GSHWDrawDesc* PrepareHLEHardwareDraw(GSTexture* render_target, GSTexture* depth_target, float scale,
                                       GSTexture* source, float source_scale, const GSRect& rect) override;
  void EndHLEHardwareDraw(bool force_copy) override;
  const uint32_t* CurrentClut() override;
  GSTexture* CurrentPaletteTexture() override;
  GIFRegFRAME CurrentFrame() override;
  GIFRegZBUF CurrentDepthBuffer() override;
  GIFRegTEX0 MipLevelTex0(int level) override;
  std::vector<GSTransferRecord>& RecentTransfers() override;
  GSPaletteSourceState& PaletteSource() override;

  GSTextureCache* TextureCache() const { return m_texture_cache.get(); }
  // Shown as an on-screen message and logged when the hash cache outgrows this many bytes.
  static constexpr uint64_t kHashCacheLimit = 0x40000000;

  using FixFn = bool (*)(GSRendererHW& renderer);
  using SkipCountFn = bool (*)(GSRendererHW& renderer, int32_t* skip);

  SkipCountFn m_skip_count_fn = nullptr;
  FixFn m_before_draw_fn = nullptr;
  FixFn m_move_handler_fn = nullptr;
  int32_t m_skip_remaining = 0;
  int32_t m_skip_delay = 0;
  bool m_texcoord_offset_on = false;
  float m_texcoord_offset[2] = {0.0f, 0.0f};

private:
  void ReadTextureCoordinateOffset();
  // Drops the recent transfer records too old for target creation to use.
  void PruneTransferRecords();
  // The display target of a frame buffer, refreshed; its texture and scale.
  GSTexture* DisplayTargetTexture(const GIFRegTEX0& TEX0, const GSSize& size, bool feedback, int circuit,
                                  float* scale, int32_t* y_offset);

  std::unique_ptr<GSTextureCache> m_texture_cache;
  GSPaletteSourceState m_palette_source;
};
