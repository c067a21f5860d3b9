#pragma once

#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/Renderers/Common/GSAlignedClass.h"
#include "vemux/GS/Renderers/Common/GSFastList.h"
#include "vemux/GS/Renderers/Common/GSShaderNames.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"
#include "vemux/GS/Renderers/Common/WindowInfo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class GSDownloadTexture;
struct GSHWDrawDesc;

// The constants of one contrast-adaptive sharpening pass: the set-up's two vectors, then the
// offset of the source rectangle (48 bytes, as the compute shader reads them).
struct GSCASConstants
{
  uint32_t const0[4];
  uint32_t const1[4];
  int32_t offset[2];
  int32_t padding[2];
};
static_assert(sizeof(GSCASConstants) == 48);

// The abstract graphics device every renderer draws through; each back end derives from it. The
// base holds the capability flags, the presentation window, the two texture pools, the textures
// of the display path, lazy clears and present pacing, and the back-end-independent halves of
// the display passes and stretches. Everything runs on the thread that owns the GS, unlocked.
class GSDevice : public GSAlignedClass<32>
{
public:
  // Capability flags, set by the back end when it opens.
  struct FeatureSupport
  {
    bool amd_adapter : 1;
    bool vs_expand : 1;             // points, lines and sprites expand to quads in the vertex shader
    bool primitive_id : 1;          // the pixel shader can read the primitive number
    bool texture_barrier : 1;       // native texture barriers
    bool copy_barrier : 1;          // barriers emulated by copying the target
    bool provoking_vertex_last : 1; // the last vertex of a primitive provokes
    bool hw_point_expand : 1;       // points expanded by the hardware
    bool hw_line_expand : 1;        // wide lines drawn by the hardware

    bool prefer_new_textures : 1; // pools avoid a texture returned in the same frame
    bool bc1to3_textures : 1;
    bool bc7_textures : 1;
    bool framebuffer_fetch : 1;
    bool stencil_buffer : 1; // the depth format has a stencil part
    bool cas_sharpening : 1; // compute shaders for contrast-adaptive sharpening
    bool test_and_sample_depth : 1;
    bool depth_feedback : 1; // depth targets can be read back in the shader

    bool hw_aa1 : 1;
    bool rasterizer_ordered_views : 1;
    uint8_t : 6;
  };
  static_assert(sizeof(FeatureSupport) == 3);

  enum class PresentResult : int32_t
  {
    OK = 0,            // the swap-chain image is ready to draw into
    FrameSkipped = 1,
    DeviceLost = 2,
  };

  // One rectangle of a batched stretch.
  struct MultiStretchRect
  {
    GSRectF src_rect; // normalised to 0..1
    GSRectF dst_rect; // destination pixels
    GSTexture* src;
    uint32_t linear;
    uint8_t write_mask; // low 4 bits: red, green, blue, alpha
  };

  struct ShaderStats
  {
    uint64_t vertex;
    uint64_t fragment;
  };

  // Range of the current draw in the back end's vertex or index stream.
  struct StreamRange
  {
    uint32_t start;
    uint32_t count;
  };

  // -- Virtual operations, in slot order. --

  virtual GSTexture* CreateBackendTexture(GSTextureUsage usage, int32_t width, int32_t height, int32_t levels,
                                          GSTextureFormat format) = 0;
  // Merges the display circuits (circuit 1, circuit 2, feedback write; null = absent) into the
  // merge texture as PMODE, EXTBUF and the background colour say.
  virtual void MergeCircuits(GSTexture* const* sources, const GSRectF* src_rects, GSTexture* destination,
                             const GSRectF* dst_rects, uint64_t pmode, uint64_t extbuf, uint32_t bg_color,
                             bool linear) = 0;
  // One deinterlace pass with shader 0-4.
  virtual void ApplyInterlace(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                              const GSRectF& dst_rect, int32_t shader, bool linear,
                              const std::array<float, 4>& constants) = 0;
  virtual void ApplyFXAA(GSTexture* source, GSTexture* destination) = 0;
  // Brightness, contrast, saturation and gamma, each option value x 0.02.
  virtual void ApplyShadeBoost(GSTexture* source, GSTexture* destination, const std::array<float, 4>& params) = 0;
  virtual bool ApplyCAS(GSTexture* source, GSTexture* destination, bool sharpen_only,
                        const GSCASConstants& constants) = 0;
  // Draws with a display shader into the destination (null: the swap chain). The base reports
  // "Not implemented"; only back ends that implement it call it.
  virtual void DoStretchRect(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                             const GSRectF& dst_rect, DisplayShader shader, bool linear);
  // Draws the normalised source region into the destination region (pixels) with the key's
  // conversion shader and write mask. The colour-to-depth shaders are never sampled linearly.
  virtual void DoStretchRectConvert(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                    const GSRectF& dst_rect, GSConvertKey key, bool linear) = 0;

  // Back ends free their own objects; the pooled textures were deleted by CloseDevice.
  virtual ~GSDevice();

  // Copies a rectangle of a depth or colour texture into the R32F depth-colour texture.
  virtual void CopyToDepthColorTexture(GSTexture* texture, const GSRect& rect);
  // The base stores both values; back ends create the GPU device, swap chain and shaders first.
  virtual bool OpenDevice(GSVSyncMode vsync_mode, bool allow_present_throttle);
  // The base deletes the display-path textures and empties the pools; back ends release their
  // own objects first, then call it.
  virtual void CloseDevice();
  virtual RenderAPI QueryRenderAPI() const = 0;
  virtual bool HasSwapChainSurface() const = 0;
  virtual void ReleaseSwapChainSurface() = 0;
  virtual bool RecreateSurfaceForWindow() = 0;
  virtual void ResizeWindow(int32_t width, int32_t height, float scale) = 0;
  virtual bool IsDXGIDevice() const = 0;
  virtual PresentResult BeginPresent(bool frame_skip) = 0;
  // Draws the UI and presents; counts the present.
  virtual void EndPresent() = 0;
  virtual void SetVSyncMode(GSVSyncMode mode, bool allow_present_throttle) = 0;
  virtual std::string DescribeDriver() const = 0;
  virtual bool EnableGPUTiming(bool enabled) = 0;
  // GPU milliseconds since the last call, then zero.
  virtual float TakeAccumulatedGPUTime() = 0;
  virtual bool EnableShaderStats(bool enabled) = 0;
  // Shader invocations since the last call, then zero.
  virtual ShaderStats TakeShaderStats() = 0;
  virtual void BeginDebugScope(const char* name) = 0;
  virtual void EndDebugScope() = 0;
  virtual void AddDebugMarker(const char* text) = 0;
  // Null on failure.
  virtual std::unique_ptr<GSDownloadTexture> NewDownloadTexture(uint32_t width, uint32_t height,
                                                                GSTextureFormat format) = 0;
  virtual void CopyTextureRegion(GSTexture* source, GSTexture* destination, const GSRect& rect, uint32_t dx,
                                 uint32_t dy) = 0;
  // Draws into the destination (null: the swap chain) with the display shader; the shader time
  // is in seconds.
  virtual void PresentRectToDisplay(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                    const GSRectF& dst_rect, DisplayShader shader, float shader_time,
                                    bool linear) = 0;
  // The base stretches each record on its own with the write mask the shader calls for.
  virtual void DoMultiStretchRects(const MultiStretchRect* rects, uint32_t count, GSTexture* destination,
                                   GSConvertKey key);
  // CLUT_4 (16 entries) or CLUT_8 (256 entries) conversion of a palette.
  virtual void LoadPaletteTexture(GSTexture* source, float scale, uint32_t x, uint32_t y, GSTexture* palette,
                                  uint32_t offset, uint32_t entries) = 0;
  // RGBA_TO_8I or RGB5A1_TO_8I conversion into an indexed texture.
  virtual void MakeIndexedTexture(GSTexture* source, float scale, uint32_t x, uint32_t y, uint32_t buffer_width,
                                  uint32_t psm, GSTexture* destination, uint32_t dst_buffer_width,
                                  uint32_t dst_psm) = 0;
  virtual void DownsampleFiltered(GSTexture* source, GSTexture* destination, uint32_t factor, int32_t offset_x,
                                  int32_t offset_y, const GSRectF& dst_rect) = 0;
  virtual void ExecuteHWDraw(GSHWDrawDesc& desc) = 0;
  virtual void ResetSamplerCache() = 0;

  // -- Texture pools. --

  // The size the pool gives for a request: each side clamped to 1 .. the largest texture.
  GSSize ClampTextureSize(int64_t width, int64_t height) const;

  // A texture from the pool, or a new one; null when none can be created even after purging the
  // pools. The size is clamped to 1 .. the maximum texture size: callers size their work by the
  // texture they get, not by what they asked for.
  GSTexture* AllocateFromPool(GSTextureUsage usage, int32_t width, int32_t height, int32_t levels,
                              GSTextureFormat format, bool clear, bool prefer_reuse);
  GSTexture* AllocateFromPoolBySize(GSTextureUsage usage, GSSize size, int32_t levels, GSTextureFormat format,
                                    bool clear, bool prefer_reuse);
  // Gives a texture back; null is ignored.
  void ReturnToPool(GSTexture* texture);
  // Levels < 0 mean the full chain.
  GSTexture* GetPooledTexture(int32_t width, int32_t height, int32_t levels, GSTextureFormat format,
                              bool prefer_reuse);
  GSTexture* GetRenderTarget(int32_t width, int32_t height, GSTextureFormat format, bool clear, bool prefer_reuse);
  GSTexture* GetFeedbackTarget(int32_t width, int32_t height, GSTextureFormat format, bool clear,
                               bool prefer_reuse);
  GSTexture* GetDepthTarget(int32_t width, int32_t height, bool clear, bool prefer_reuse);
  GSTexture* GetDepthTargetBySize(GSSize size, bool clear, bool prefer_reuse);
  GSTextureUsage DepthTargetUsage() const;
  GSTexture* GetTextureLike(const GSTexture* texture, bool clear, bool prefer_reuse);
  GSTexture* GetTextureLikeWithSize(const GSTexture* texture, int32_t width, int32_t height, bool clear,
                                    bool prefer_reuse);
  GSTexture* GetTextureLikeWithSizeVector(const GSTexture* texture, GSSize size, bool clear, bool prefer_reuse);
  void ClearTexturePools();
  // Once per presented field that is not idle: a new frame number, then the oldest textures go.
  void AgeTexturePools();
  // Gives the slot a texture of the new size (see the definition).
  bool ResizeTexture(GSTexture** slot, int32_t width, int32_t height, bool keep_contents, bool recycle);
  // min(floor(log2(max(width, height))) + 1, 7).
  static int32_t MipLevelsForSize(int32_t width, int32_t height);

  // -- Lazy clears; the back end carries them out when the texture is next bound. --

  void QueueTargetClear(GSTexture* texture, uint32_t color);
  void QueueDepthClear(GSTexture* texture, float depth);
  void DiscardTargetContents(GSTexture* texture);
  // For a cleared source: a full copy makes the destination cleared with the source's value
  // (true); otherwise true only when the destination is already cleared with the same value.
  bool PropagateClearForCopy(GSTexture* source, GSTexture* destination, bool full_copy);

  // -- Stretches; source rects are normalised, destination rects in destination pixels. --

  void StretchRectConvert(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                          const GSRectF& dst_rect, GSConvertKey key, bool linear);
  void StretchRectWholeSource(GSTexture* source, GSTexture* destination, const GSRectF& dst_rect, GSConvertKey key,
                              bool linear);
  // Chooses shader and mask from the two formats: colour bits 16 mean a 16-bit colour format,
  // depth bits (32, 24 or 16) which GS depth format is meant.
  void StretchRectBetweenFormats(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                 const GSRectF& dst_rect, bool linear, int32_t color_bits, int32_t depth_bits);
  void StretchRectBetweenFormatsWhole(GSTexture* source, GSTexture* destination, const GSRectF& dst_rect,
                                      bool linear, int32_t color_bits, int32_t depth_bits);
  void StretchRectBetweenFormatsFull(GSTexture* source, GSTexture* destination, bool linear, int32_t color_bits,
                                     int32_t depth_bits);
  // With the caller's write mask for plain copies, never linear.
  void StretchRectBetweenFormatsMasked(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                       const GSRectF& dst_rect, bool red, bool green, bool blue, bool alpha,
                                       int32_t color_bits, int32_t depth_bits);
  // Orders the records by source texture, then by the linear flag.
  static void SortMultiStretchRects(MultiStretchRect* rects, uint32_t count);
  // The key of a copy between the two textures' formats, chosen by format alone.
  static GSConvertKey FormatCopyKey(const GSTexture* source, const GSTexture* destination);
  void ReleaseDepthColorTexture();

  // -- Display passes; each makes its output the current output. --

  void MergeDisplayCircuits(GSTexture* const* textures, const GSRectF* src_rects, const GSRectF* dst_rects,
                            GSSize output_size, uint64_t pmode, uint64_t extbuf, uint32_t bg_color);
  // Mode 0 weave, 1 bob, 2 blend, 3 adaptive; any other value leaves the merge texture as output.
  void DeinterlaceOutput(GSSize size, int32_t field, int32_t mode, float y_offset);
  void ApplyShadeBoostToOutput();
  void ApplyFXAAToOutput();
  // Pre-upscales the output by whole multiples to at least width x height (or resizes to exactly
  // that when it is already as large).
  void ResizeOutputNearest(int32_t width, int32_t height);
  // On success the texture becomes the CAS texture and the rectangles cover it whole.
  void SharpenOutputCAS(GSTexture*& texture, GSRect& src_rect, GSRectF& src_uv, const GSRectF& dst_rect,
                        bool sharpen_only);
  // Pastes the two CAS headers over their include lines; false, text unchanged, when either
  // header cannot be read.
  static bool ExpandCASIncludes(std::string& source);
  // Deletes the merge, deinterlace, post-process and CAS textures and forgets the current output.
  void ReleaseDisplayTextures();

  // -- Window and presentation. --

  // Copies the host's window into the device; false, with a log line and a host report, when
  // there is none.
  bool ObtainRenderWindow();
  // True when this field should not be presented to keep FIFO presentation at the refresh rate.
  bool ShouldSkipPresent();
  // Sleeps until the next refresh period of the window.
  void PacePresentToRefresh();
  bool UsesLowerLeftOrigin() const;
  // The "FullscreenMode" setting: "W x H @ R Hz". False, with zeros, when it is missing or
  // malformed.
  static bool ParseFullscreenMode(uint32_t* width, uint32_t* height, float* refresh_rate);
  static bool ParseFullscreenModeText(const std::string& text, uint32_t* width, uint32_t* height,
                                      float* refresh_rate);
  static std::string FormatFullscreenMode(uint32_t width, uint32_t height, float refresh_rate);

  // -- Dear ImGui textures. --

  // Serves the texture requests of the current ImGui context, once per presented frame.
  void UpdateImGuiTextures();
  // Returns every live ImGui texture to the pool and marks its request destroyed.
  void ReleaseImGuiTextures();

  // -- Helpers. --

  // The area of a texture a copy for a draw must cover (see the definition).
  static GSRect GetTextureCopyArea(const GSRect& texture_rect, const GSRect& draw_rect);
  // 16383 quads of six indices each, expanding groups of four vertices into two triangles.
  static constexpr uint32_t kSpriteExpandIndexCount = 16383 * 6;
  static void FillSpriteExpandIndices(uint16_t* destination);

  // -- State. --

  const std::string& GetName() const { return m_name; }
  const FeatureSupport& Features() const { return m_features; }
  uint32_t GetMaxTextureSize() const { return m_max_texture_size; }
  const WindowInfo& GetWindowInfo() const { return m_window_info; }
  GSVSyncMode GetVSyncMode() const { return m_vsync_mode; }
  bool AllowsPresentThrottle() const { return m_allow_present_throttle; }
  uint32_t GetFrameNumber() const { return m_frame_number; }
  uint64_t GetPoolMemoryUsage() const { return m_pool_memory_usage; }
  uint32_t PooledTextureCount() const { return m_texture_pool.size(); }
  uint32_t PooledTargetCount() const { return m_target_pool.size(); }
  GSTexture* GetCurrentOutput() const { return m_current; }
  GSTexture* GetMergeTexture() const { return m_merge; }
  GSTexture* GetDeinterlaceTexture(int index) const { return m_interlace[index]; }
  GSTexture* GetPostProcessTexture() const { return m_post_process; }
  GSTexture* GetCASTexture() const { return m_cas; }
  GSTexture* GetDepthColorTexture() const { return m_depth_color; }
  GSTexture* GetColorClipTexture() const { return m_colclip_texture; }
  void SetColorClipTexture(GSTexture* texture) { m_colclip_texture = texture; }

protected:
  GSDevice();

  std::string m_name;
  FeatureSupport m_features;
  uint32_t m_max_texture_size = 0;
  StreamRange m_vertex{};
  StreamRange m_index{};
  uint32_t m_frame_number = 0;
  FastList<GSTexture*> m_texture_pool; // returned plain sampled textures
  FastList<GSTexture*> m_target_pool;  // returned textures with any usage bit
  uint64_t m_pool_memory_usage = 0;
  WindowInfo m_window_info;
  GSSize m_window_size{}; // destination size of a quad drawn to the swap chain
  GSVSyncMode m_vsync_mode = GSVSyncMode::Off;
  bool m_allow_present_throttle = false;
  uint64_t m_last_present_ticks = 0;

  GSTexture* m_merge = nullptr;
  GSTexture* m_interlace[3] = {}; // the third is the double-height field buffer of adaptive deinterlacing
  GSTexture* m_post_process = nullptr;
  GSTexture* m_current = nullptr; // one of the textures above or the CAS texture; not owned
  GSTexture* m_cas = nullptr;
  GSTexture* m_colclip_texture = nullptr; // created and released by the back ends
  GSTexture* m_depth_color = nullptr;

private:
  FastList<GSTexture*>& PoolFor(GSTextureUsage usage);
  GSTexture* TakeFromPool(GSTextureUsage usage, int32_t width, int32_t height, int32_t levels,
                          GSTextureFormat format, bool prefer_reuse);
  // Deletes the oldest textures while the pool holds more than keep_count and the oldest is at
  // least min_age frames old.
  void DropOldest(FastList<GSTexture*>& pool, uint32_t min_age, uint32_t keep_count);
  // Sizes a merge or post-process texture for a pass; false when the pass must be skipped.
  bool SizeDisplayTexture(GSTexture** slot, int32_t width, int32_t height);
  uint64_t PresentPeriodTicks() const;
};

// Hands a texture back to the pool of the active device.
struct GSTextureRecycler
{
  void operator()(GSTexture* texture) const;
};

// The one device while the GS is open; set and cleared by the GS entry layer.
extern GSDevice* g_active_gs_device;

// A text file under the resources folder, read whole; nothing when it cannot be read.
std::optional<std::string> ReadResourceTextFile(const char* relative_path);
