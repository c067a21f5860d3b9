#pragma once

#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GSTextureCache;
class GSCpuDrawResources;
class GSRendererHWClutHost;
struct GSHWDrawState;

// Draws absorbed into the kept channel-shuffle draw of the open run.
extern uint32_t g_shuffle_run_merged;

// (0, 0, width x page width, (pages / width) x page height) of format `psm`: the rectangle a run of
// whole pages covers in a buffer `width_in_pages` wide.
GSRect GSPageRunRect(uint32_t width_in_pages, uint32_t psm, uint32_t pages);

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

  // -- Draw predicates. --

  // The draw can change the frame buffer at all.
  bool DrawChangesFrame();
  // The depth test gives the same answer for every pixel.
  bool DepthTestIsTrivial();
  // The blend result depends on Cs; the blend multiplies by a non-zero As.
  bool BlendReadsSourceColour();
  bool BlendReadsSourceAlpha();
  // Sets up sampling of the frame or depth target itself; false when a copy is needed.
  bool TrySampleTargetInPlace(bool one_barrier);
  // The draw overwrites every colour (alpha) bit it reaches without reading the old value.
  bool OverwritesAllColourBits();
  bool OverwritesAllAlphaBits();

  // -- Draw target size. --

  // The draw rectangle (renderer_rect) from the vertex range, clamped into the scissor; false
  // when it is empty.
  bool ComputeDrawRect();

  // The size in GS pixels the draw's frame target must have, from the draw rectangle, the
  // scissor, the frame width and, for copies and shuffles, the texture read.
  GSSize GetValidSize(const GSTextureCache::Source* src, bool force_half);
  // GetValidSize widened to the size the cache remembers for a target at the frame's base.
  GSSize DrawTargetSize(const GSTextureCache::Source* src, bool grow, bool force_half);

  // -- Draw target placement. --

  // Moves the draw into target `t` that holds the buffer at block `base` (format `psm`) further
  // in, or grows `t` upwards when the buffer starts before it; false when no texture could be had.
  bool PlaceDrawInTarget(GSHWDrawState& d, GSTextureCache::Target* t, uint32_t base, uint32_t psm);

  // -- Looks at the next draw. --

  // The live context the next draw uses.
  const GSDrawContext& NextContext() const;
  // The next context differs from the draw's at most in TBP0, FBP and the unmasked ZBUF bits.
  bool NextContextSameSetup() const;
  // The next draw reads the next 32 blocks and writes the next frame page with the same setup.
  bool NextDrawContinuesShuffle() const;

  // -- Draw phases. The two classifications are virtual so that tests can drive the phases
  // after them with a chosen answer. --

  // A per-game skip or the skip-draw range drops the draw.
  bool ShouldSkipDraw();
  // The open channel-shuffle run took the draw in.
  bool ContinueChannelShuffleRun();
  bool PreferCpuSpriteDraw(bool skip_color_target, bool skip_depth_target, bool textured_sprite);
  // The CPU draw entry with the draw path's flags; true when it drew.
  bool DrawOnCpu();

  // Renders the current draw into local memory with the software rasterizer of the machine's
  // vector level; false when the draw was refused.
  using CpuDrawFn = bool (*)(GSRendererHW& renderer, bool invalidate_texture_cache, bool record_written_area);
  CpuDrawFn m_cpu_draw_fn = nullptr;
  // Software vertices, textures and rasterizer the CPU draws keep from draw to draw.
  std::unique_ptr<GSCpuDrawResources> m_cpu_draw_resources;
  // The palette-draw detector's answer, 0 none.
  int32_t ClassifyPaletteDraw();
  // A palette-building draw the CPU may draw; the GPU-target answer: 0 none, 1 local memory is
  // current, 2 the texture's target has nothing pending where the draw reads.
  bool IsCpuClutDrawCandidate();
  int32_t ClassifyClutTargetDraw();
  // A write of the previous draw covers the texels `cov` of the working TEX0.
  bool RecentWriteCoversTexture(const GSRect& cov);
  // Fills the palette texture of each queued indexed draw from the target that holds its palette,
  // before the display may fold that target into another.
  void TakeQueuedDrawPalettes();
  // The draw reads a PSMT8 texture with sprites in a shuffle pattern.
  bool IsT8SpriteShuffle();
  void MergePageShuffle();
  // The draw joined the page-by-page shuffle being gathered.
  bool GatherPageShuffle(const GIFRegTEX0& tex0, const GSRect& rect);
  // The same, and a page read where it is written leaves local memory's copy of it stale.
  bool GatherPageIntoRun(const GIFRegTEX0& tex0, const GSRect& rect);
  // With textures not looked for inside targets: the render target holding a page-by-page
  // shuffle's frame page at `fbp` further in than its base; null when there is none.
  GSTextureCache::Target* PageShuffleEnclosingTarget(uint32_t fbp);
  // The scaled-copy answer: -1 not applicable, 0, 1 downscale, 2 upscale or grid.
  int32_t DetectScaledCopyDraw(const GSTextureCache::Source* src, bool no_overlap);

  // -- Constant fills and clears. --

  // 0 no constant fill, 1 one replacing whole pixels, 2 one keeping some bits. Virtual so that
  // the phases after it can be driven with a chosen answer.
  virtual int32_t ClassifyConstantFill();
  // The colour a constant fill writes, in the frame format; the depth it writes, limited to the
  // depth format.
  uint32_t ClearDrawColor();
  uint32_t ClearDrawDepth();
  // Writes `value` over `rect` of the buffer `off` describes, under the working FBMSK.
  void FillLocalMemoryRect(const GSSwizzleOffset& off, const GSRect& rect, uint32_t value);
  // Does the clear in local memory; true when nothing is left for the device.
  bool ClearInLocalMemory(bool skip_color, bool color_partial, bool color_done, uint32_t color_end_block,
                          bool skip_depth, bool depth_keep, bool depth_done, uint32_t depth_end_block);
  // Clears the frame and depth targets on the device; true when no device draw is needed.
  bool QueueFullTargetClears(GSTextureCache::Target* rt, GSTextureCache::Target* ds, bool skip_rt, bool skip_ds);
  // A clear writing one value into a colour buffer and the depth buffer beside it, or sharing
  // its base, becomes a colour-only or depth-only draw over one buffer.
  bool MergeAdjacentFrameZClear(bool* skip_color_target, bool* skip_depth_target);
  bool MergeSpanningFrameZClear(bool* skip_color_target, bool* skip_depth_target);
  bool ResolveSharedFrameZBase(bool* skip_color_target, bool* skip_depth_target, uint32_t frame_channels);
  // A textured sprite list in full-width rows or full-height columns whose texels continue from
  // sprite to sprite, so that one sprite from the first texel to the last draws the same.
  bool SpritesTileWithoutGaps();

  // -- Strip clears: a tall buffer cleared one page column per draw becomes one sprite. --

  // The draw opens a run (and is not drawn).
  bool StartStripClear();
  // The next draw continues the run right below `rect`; `pages` receives the pages `rect` covers.
  bool NextDrawExtendsStripClear(const GSRect& rect, int32_t* pages) const;
  // The pending run took the draw in and goes on after it.
  bool ExtendStripClear();
  // The draw becomes the whole run, and the run closes.
  void FinishStripClear();
  // Gives a one-page-wide FRAME the width of the buffer really used; false when none is known.
  bool WidenStripClearFrame(GIFRegFRAME* frame, bool from_draw);
  uint64_t m_strip_clear_frame = 0;
  uint64_t m_strip_clear_zbuf = 0;
  int32_t m_strip_clear_pages = 0;
  uint32_t m_strip_clear_color = 0;
  uint32_t m_strip_clear_depth = 0;
  // The draw that asked to extend the run was a fill and joined it.
  bool m_strip_clear_absorbed = false;

  // -- Channel-shuffle detection. --

  struct ShuffleResult
  {
    uint32_t kind = 0;
    uint32_t channels = 0;
    uint8_t extra = 0;
  };
  // Virtual, as the constant-fill answer is, so that later phases can be driven with a chosen kind.
  virtual void ClassifyChannelShuffle();
  ShuffleResult ClassifySpriteShuffle();
  ShuffleResult ClassifyTriangleShuffle();
  // Once the frame target and the source are known: a kind the data does not bear out is
  // dropped, and 16-bit quads over 32-bit data on both sides become kind 10.
  virtual void RefineChannelShuffleForSource(const GSTextureCache::Target* rt, const GSTextureCache::Source* src);
  // Quads of a 16-bit texture into a 16-bit frame, the source and the target holding 32-bit
  // data: a copy that keeps each 16-bit pixel in its half of the 32-bit pixel (kind 10).
  bool IsCopyBetween32BitData(bool target_32bit, const GSTextureCache::Source* src);

  // The draw may shuffle 16-bit pixels of 32-bit data: the hint the texture lookup gets.
  bool MayShuffle16BitData(const GSHWDrawState& d);
  // The target holding the blocks the draw writes in its frame, if any.
  const GSTextureCache::Target* TargetOverDrawnFrame();
  // With the source found: whether the draw may still be a shuffle.
  void DecideShuffleAfterLookup(GSHWDrawState& d);

  // -- Channel-shuffle and frame-mask emulation. --

  // FBMSK becomes the colour write mask and, for channels it splits, the shader's frame mask; a
  // channel shuffle becomes one rectangle over the shuffled area with the shader moving channels.
  void ApplyShuffleOrWriteMask(GSTextureCache::Target* rt, const GSTextureCache::Source* src);
  // The draw rectangle fits in one page of the working FRAME format.
  bool DrawFitsOnePage() const;
  // The draw may read its own frame target in the shader instead of a copy of it; `rect` is the
  // texel rectangle it reads.
  bool CanSampleTargetDirectly(const GSTextureCache::Target* rt, const GSTextureCache::Source* src,
                               const int32_t rect[4]);
  // A source sampled where the draw renders: read in the shader as the frame, bound as it is,
  // copied first, or nothing to sample.
  enum class HazardOutcome
  {
    Bound,
    Copied,
    Untextured,
    Failed,
  };
  HazardOutcome ResolveSourceHazard(const GSHWDrawState& d, float* bound_scale);
  // Binds a copy of what the draw reads of target `t`, held in m_hazard_copy.
  HazardOutcome CopyHazardSource(const GSHWDrawState& d, const GSTextureCache::Target& t, float* bound_scale);
  // A channel-shuffle run's draw reading its texture on the page its frame sits on.
  bool RunTextureAtFramePage(const GSHWDrawState& d) const;
  // Where in target `t` (in its pixels) the page a channel-shuffle run's texture starts on lies.
  struct PageOffset
  {
    int32_t x = 0, y = 0;
  };
  PageOffset RunTexturePageOffset(const GSTextureCache::Target& t) const;
  // Returns the hazard copy to the pool.
  void ReleaseHazardCopy();

  // -- Draw rewrites. --

  // The draw becomes one sprite over `rect` reading `tex_rect` of a texture of `tex_size`, with
  // `scissor` as the context's pixel scissor.
  void CollapseToSingleSprite(const GSRect& rect, const GSRect& tex_rect, const GSSize& tex_size,
                              const GSRect& scissor);
  // The same over `rect`, reading `rect` of the texture and cut by `rect`.
  void CollapseToSpriteSameRect(const GSRect& rect, const GSSize& tex_size);
  // The working FRAME (ZBUF) moved to another base, width and format, with the context's
  // addressing record following.
  void SetWorkingFrame(uint32_t block, uint32_t width, uint32_t psm);
  void SetWorkingZbuf(uint32_t block, uint32_t psm);

  // Brings the draw context's addressing records back in line with its own FRAME and ZBUF after
  // the draw worked with a changed working copy; `abort` when the draw gave up.
  void SyncContextAddressing(bool abort);

  // The registers a draw works with: TEX0, CLAMP, TEST, FRAME and ZBUF of its context and TEXA of
  // its environment, copied when it starts. The draw's phases read and change this copy only.
  struct DrawRegisters
  {
    GIFRegTEX0 TEX0;
    GIFRegTEXA TEXA;
    GIFRegCLAMP CLAMP;
    GIFRegTEST TEST;
    GIFRegFRAME FRAME;
    GIFRegZBUF ZBUF;
  };
  DrawRegisters m_draw_regs{};

  // What a draw settled when it reached the device draw: its targets (either may be null), the
  // depth texture it renders into (the temporary one when the depth buffer lies at another offset
  // than the frame) and its rectangle.
  struct DeviceDrawTargets
  {
    GSTextureCache::Target* rt;
    GSTextureCache::Target* ds;
    GSTexture* depth_texture;
    GSRect draw_rect;
  };
  // Told of every draw that reaches the device draw, before its render state is assembled.
  std::function<void(const DeviceDrawTargets&)> m_device_draw_hook;

  // Per-draw values the phases share.
  bool m_texture_in_use = false;
  bool m_native_scale_draw = false;
  uint8_t m_dof_blur_kind = 0;
  uint32_t m_shuffle_kind = 0;
  uint32_t m_shuffle_channels = 0;
  uint8_t m_shuffle_extra = 0;
  // The page-by-page shuffle being gathered: pages and page rows so far, the first draw's FBP and
  // TBP0, and the run's width in pages.
  int32_t m_page_shuffle_pages = 0;
  int32_t m_page_shuffle_rows = 0;
  int32_t m_page_shuffle_fbp = 0;
  int32_t m_page_shuffle_tbp = 0;
  int32_t m_page_shuffle_width = 0;
  // The channel-shuffle run of kept draws.
  bool m_shuffle_run_open = false;
  bool m_shuffle_run_end_now = false;
  uint32_t m_shuffle_run_fbmsk = 0;
  uint32_t m_shuffle_run_frame_block = 0xFFFF;
  uint32_t m_shuffle_run_tex_block = 0xFFFF;
  uint32_t m_shuffle_run_end_block = 0xFFFF;
  uint32_t m_shuffle_run_width = 0;
  // The kept draw's area is covered by its own draw: its scissor is not widened at the flush.
  bool m_shuffle_run_area_covered = false;
  // The latest absorbed draw saw a draw with its setup coming that is no next page step.
  bool m_shuffle_run_off_step_next = false;
  // The pages of local memory the run's draws wrote, by page number.
  std::bitset<512> m_shuffle_run_pages;
  GSRect m_shuffle_run_rect{};
  GSTextureCache::Target* m_shuffle_run_target = nullptr;
  // The draw renders depth into the cache's temporary texture; that texture holds depth not yet
  // copied back into its depth target.
  bool m_temporary_depth = false;
  bool m_temporary_depth_pending_copy = false;
  // The draw was moved into a target whose base is not the buffer's, by so many pages.
  bool m_page_offset_draw = false;
  int32_t m_page_distance = 0;
  // The first and last mip level the draw samples, and the texel rectangle it reads.
  struct MipLevels
  {
    int32_t first, last;
  };
  MipLevels m_mip_range{};
  GSTexCoverage m_texture_coverage{};
  // The even-sprite filter snaps the draw's sprites to whole target pixels.
  uint8_t m_sprite_cov_snap = 0;
  // Texel rounding of the queued sprites (UV form) for upscaled targets: U and V snapped to the
  // whole texels of the pixels each sprite covers (nearest filtering), or the far edge pulled in
  // by half a texel (linear filtering).
  void RoundSpriteTexelsNearest();
  void NudgeSpriteTexelsLinear();
  // A sprite list whose sprites each read half a page becomes one sprite over the draw.
  void CollapseHalfPageSprites();
  // The triangle list is axis-aligned textured rectangles, each split into two right triangles.
  bool SpriteFilterTrianglesQualify();
  // The far texel edge of linearly filtered sprites pulled in for a target at `scale`.
  void AdjustLinearSpriteTexels(float scale);
  // Equally sized UV sprites over an upscaled target's copy merged into whole rows, columns or
  // one sprite, so that the target is not sampled seam by seam ("UserHacks_merge_pp_sprite").
  void CollapseEqualSprites(const GSTextureCache::Source* src);
  // The texture-coordinate offset that keeps an upscaled draw on the texels the GS samples.
  std::array<float, 2> UpscaleTexelOffset(const GSTextureCache::Source* src);
  // cb_vs texture_offset of a source viewing a target.
  void SetViewTexelOffset(const GSTextureCache::Source& src);

  // -- Additions of the full-frame rendering, steered by the bridge's hooks. --

  // Recognises the two passes of the game's depth-of-field blur, which then sample their
  // target at native resolution.
  void DetectDepthOfFieldBlur(const GSHWDrawState& d);
  // The "even" sprite filter, then the texel corrections and rounding of sprites drawn into an
  // upscaled target.
  void FilterAndRoundSprites(const GSHWDrawState& d);
  // The sprite-coverage sampling of a draw the filter marked; `linear` the GPU filter decision.
  void SetupSpriteCoverageSampling(const GSTextureCache::Source& src, bool linear);
  GSHWDrawDesc m_draw_desc{};

  // -- Render-state assembly, input assembly and submission. --

  // Maps GS positions into the clip space of `target` (the frame target, else the depth target)
  // and sets the vertex key; unit_x and unit_y receive clip units per 1/16 pixel.
  void SetupVertexTransform(const GSTextureCache::Target* target, float scale, const int32_t target_size[2],
                            const int32_t native_size[2], float* unit_x, float* unit_y);
  // Points the draw description at the queued vertices and indices, expanded as the device needs.
  void AssembleDrawInput(float scale, float unit_x, float unit_y, bool keep_copy, bool no_color_write);
  // Sprites become quads on the CPU: four vertices and six indices each.
  void ConvertSpritesToQuads();
  // Each line (a, b) becomes the six quad-corner indices the vertex shader expands.
  void ExpandLineIndices();
  // Flat-shaded lines and triangles take the colour of each primitive's last vertex.
  void SpreadFlatShadedColor();
  // The device's depth test and write, and where depth beyond the Z format is clamped.
  void SetupDepthState(const GSHWDrawState& d);
  // Edge antialiasing's coverage mode; triangles writing depth test and write it in the shader.
  void SetupEdgeAntialias();
  // The dither mode from the option, with the GS's dither matrix where dithering is the GS's.
  void SetupDither();

  // -- Blending, alpha test, destination alpha test, barriers and target alpha. --

  // Decides per blended draw how the device, the shader or both draw the GS blend.
  void SetupBlending(int32_t dst_min, int32_t dst_max, uint8_t date[4], GSTextureCache::Target* rt,
                     bool rta_allowed, bool* rt_alpha_corrected);
  // The next draw blends into the same frame without clamping, so the colour-clip target stays.
  bool NextDrawKeepsColorClip();
  // The shader test code and float reference of ATST and AREF, optionally of the opposite test.
  static void AlphaTestToShader(uint32_t atst, uint8_t aref, bool invert, uint32_t* code, float* ref);
  void SetupAlphaTest(uint8_t date[4]);
  void EmulateAlphaTestSecondPass();
  // True when no pixel can pass the destination alpha test.
  bool ResolveDestinationAlphaTest(uint8_t date[4], const GSTextureCache::Target* rt);
  void ChooseDestinationAlphaMethod(uint8_t date[4], const GSTextureCache::Target* rt, int32_t* dst_min,
                                    int32_t* dst_max);
  uint64_t OverlapBatchCount(float scale);
  void ApplyDestinationAlphaMethod(uint8_t date[4], bool rta_corrected, GSTexture** scratch_depth);
  void ChooseRasterizerOrderedViews(GSTextureCache::Target* rt, GSTextureCache::Target* ds);
  void SwitchToRasterizerOrderedViews(bool for_color, bool for_depth);
  void MatchTargetTexturesToROV(GSTextureCache::Target* rt, GSTextureCache::Target* ds);
  void RecreateTargetTexture(GSTextureCache::Target* target, bool storage);
  void FinalizeBarriers(GSTextureCache::Target* rt);
  void UpdateTargetAlphaRange(GSTextureCache::Target* rt, GSTextureCache::Target* ds, const uint8_t* date_on,
                              int32_t* dst_min, int32_t* dst_max, int32_t* new_min, int32_t* new_max);
  void DecideTargetAlphaCorrection(GSTextureCache::Target* rt, GSTextureCache::Source* src, bool src_is_rt,
                                   int32_t alpha_max, bool* rta_allowed, bool* rt_alpha_corrected);
  // Copies a single sprite into rows of its own source beyond what the device can address;
  // false when the draw was handled (or given up) here.
  bool DrawSpriteIntoTallSource(GSTextureCache::Target* rt, GSTextureCache::Source* src, const int32_t draw_rect[4]);
  // The pixel shader of `ps` reads the frame buffer's colour; it tests depth itself.
  static bool ShaderReadsColour(const GSHWDrawDesc::PixelShaderKey& ps);
  static bool ShaderTestsDepth(const GSHWDrawDesc::PixelShaderKey& ps);
  // The draw's source alpha range, computed on first use.
  const GSAlphaRange& SourceAlphaRange();
  // The draw rectangle holds the target's valid area, no primitive overlaps another, and the draw
  // is not kept for a channel-shuffle run.
  bool DrawCoversTargetWithoutOverlap(const GSTextureCache::Target* rt);
  // A colour-clip target of another size than the render target is copied back and released.
  void ResolveMismatchedColorClip();

  // The blend selectors and FIX the blend set-up settled on, for a later switch to ROV.
  uint8_t m_blend_saved_alpha_bits = 0;
  uint8_t m_blend_saved_fix = 0;
  // The depth-stencil texture a stencil destination-alpha test borrowed from the pool.
  GSTexture* m_date_scratch_depth = nullptr;
  // The copy of a target a draw reads while rendering into it; back to the pool once the draw is
  // executed (a channel-shuffle run's kept draw holds it until the run issues it).
  GSTexture* m_hazard_copy = nullptr;

  GSTextureCache* TextureCache() const { return m_texture_cache.get(); }
  // Shown as an on-screen message and logged when the hash cache outgrows this many bytes.
  static constexpr uint64_t kHashCacheLimit = 0x40000000;

  using FixFn = bool (*)(GSRendererHW& renderer);
  using SkipCountFn = bool (*)(GSRendererHW& renderer, int32_t* skip);
  // Told the draw's frame and depth textures (either may be null) and its source; false when the
  // fix did the draw's work itself and the draw is not drawn.
  using BeforeDrawFn = bool (*)(GSRendererHW& renderer, GSTexture* rt, GSTexture* ds, GSTextureCache::Source* src);

  SkipCountFn m_skip_count_fn = nullptr;
  BeforeDrawFn m_before_draw_fn = nullptr;
  FixFn m_move_handler_fn = nullptr;

  // -- What the beforeDraw and moveHandler fixes share. --

  // The targets of a move from buffer `src_key` to buffer `dst_key` (TEX0 form), the destination
  // made when missing; false when either cannot be had.
  bool FindMoveTargets(const GIFRegTEX0& src_key, const GIFRegTEX0& dst_key, GSTextureCache::Target** src,
                       GSTextureCache::Target** dst);
  // The draw is one even-aligned quad of at most 64 x 64 pixels into a C32 frame, copying a whole
  // C32 texture 1:1 or untextured, without a depth write that matters.
  bool IsSmallQuadBlit();
  // Draws such a quad into local memory with the GS blend.
  void BlendQuadInLocalMemory();
  int32_t m_skip_remaining = 0;
  int32_t m_skip_delay = 0;
  bool m_texcoord_offset_on = false;
  float m_texcoord_offset[2] = {0.0f, 0.0f};

private:
  // The phases of Draw; each answers false when the draw ends there.
  // Before the CLUT is expanded: the texture this draw renders to, against which the texture
  // cache notes a palette read from the draw's own target.
  void NotePaletteDrawTarget();
  bool FoldMasksAndAlphaTest(GSHWDrawState& d);
  void ResolveColorClip(const GSHWDrawState& d);
  void DecideTextureInUse(const GSHWDrawState& d);
  void DecidePreservation(GSHWDrawState& d);
  bool RunNormalPath(GSHWDrawState& d);
  // Phases of later work: the clear path (true when it finished the draw, `abort` its outcome),
  // merged frame and depth clears, the source and its refinement once targets are known (false
  // when the draw ends), a clear written to local memory instead of a target.
  bool RunClearPath(GSHWDrawState& d, bool* abort);
  void MergeClears(GSHWDrawState& d);
  bool SelectSource(GSHWDrawState& d);
  bool RefineSource(GSHWDrawState& d);
  // Whether the draw needs the texture's colour, and in `need_alpha` its alpha, to draw what it
  // writes; with neither it samples nothing.
  bool TextureChannelsNeeded(const GSHWDrawState& d, bool* need_alpha);
  // With the source's alpha range known: an alpha test with one outcome becomes write masks, and
  // the targets the draw needs are decided again; false when it needs none.
  bool RefineWithSourceAlpha(GSHWDrawState& d);
  // A draw reading only the start of a large clamped texture looks up just that region.
  void EstimateTextureRegion(GIFRegCLAMP& clamp);
  // The draw's first and last mip level into m_mip_range; moves `tex0` and `clamp` to the first.
  void ChooseMipLevels(GIFRegTEX0& tex0, GIFRegCLAMP& clamp);
  // Fills the source's levels past the first from local memory.
  void UpdateSourceMipLevels(GSTextureCache::Source& src);
  // Wrap modes that repeat a texture the source holds at another size become region modes.
  void ConvertRepeatForSourceSize(const GSTextureCache::Source& src);
  // Parts of the clear path and the clear rewriters.
  void ReshapeAs16BitClear(const GSDrawContext& next);
  void CollapseClearInPlace();
  void RecordClear(uint32_t base, uint32_t width, uint32_t psm);
  bool StripFillIsUniform() const;
  void MarkStripClearChannels();
  void ClearStripRunInMemory(const GIFRegFRAME& frame, const GIFRegZBUF& zbuf, const GSRect& rect);
  struct ShuffleQuads;
  struct ShuffleGeometry;
  // A shuffle's sprites or quads become one sprite or quad over the whole shuffled area.
  void RewriteShuffleGeometry(GSTextureCache::Target* rt, const GSTextureCache::Source* src);
  // The rectangles of the 16-bit view mapped onto the 32-bit target and source.
  void MapShuffleToTarget(ShuffleGeometry& g, const GSTextureCache::Target* rt, const GSTextureCache::Source* src);
  void EmitShuffleRectangle(const ShuffleGeometry& g, float rt_scale);
  // During a run: a source that cannot continue it closes the run, one at the frame's base
  // becomes a view of the frame target; the run's texture and end blocks follow the source.
  void CheckShuffleRunSource(GSHWDrawState& d);
  // A run draw fetches one channel of its source target and covers the whole run at once, or
  // the page it writes.
  void SetUpShuffleRunDraw(GSHWDrawState& d);
  // The kept channel-shuffle draw: executed over all the draws it absorbed, and forgotten.
  void FlushKeptShuffleDraw();
  void ExecuteKeptDrawOnRunPages(GSTextureCache::Target* t, int32_t wp);
  // Pages of the run in rows of `wp` pages from the target's base, as rectangles of 64 x 32 pages
  // (spans of a row, and equal spans of adjacent rows joined).
  std::vector<GSRect> RunPageRects(const GSTextureCache::Target* t, int32_t wp) const;
  void ResetKeptShuffleDraw();
  // The draw's position range, right and bottom rounded to the nearest pixel.
  GSRect PagePositionRect() const;
  ShuffleResult ClassifyShuffle(uint32_t index_stride, bool single);
  // REGION_REPEAT in U that makes every column read one half of its 16-column group: MINU
  // clearing bit 3 alone (`minu_half`), or MAXU setting it.
  static bool ShuffleClampSelectsHalf(const GIFRegCLAMP& clamp, bool* minu_half = nullptr);
  // The draw's scale and native-scale decisions.
  void ChooseScale(GSHWDrawState& d);
  // Finds or makes the depth and frame targets; false when the draw ends.
  bool LookupDepthTarget(GSHWDrawState& d);
  // The depth target of the draw's depth buffer in the cache, or null.
  GSTextureCache::Target* FindDepthTarget(GSHWDrawState& d, const GSRect& rect, bool native);
  bool LookupFrameTarget(GSHWDrawState& d);
  bool MakeFrameTarget(GSHWDrawState& d);
  bool LookupDepthAfterFrame(GSHWDrawState& d);
  bool MakeDepthTarget(GSHWDrawState& d, const GSRect& rect);
  // Grows a found target to the draw's size and its valid area over page-sized draws.
  void SizeFoundTarget(GSHWDrawState& d, GSTextureCache::Target* t, uint32_t base, uint32_t psm, bool depth);
  // The depth target's ZTST under its known largest depth.
  void TestKnownDepthRange(GSHWDrawState& d);
  // Renders depth through a temporary texture when the depth buffer sits at another offset in
  // its target than the frame does in its own.
  void PrepareTemporaryDepth(GSHWDrawState& d);
  // Copies the depth the temporary texture holds back into its depth target.
  void CopyTemporaryDepthBack(GSTextureCache::Target* ds, const GSTextureCache::Target* rt);
  // After the draw: local memory the draw wrote no longer matches sources or other targets there.
  void InvalidateDrawnMemory(const GSHWDrawState& d);
  // After a palette-building draw: a palette the GPU lookup cannot find goes to local memory.
  void WriteBackPaletteInsideTarget(const GSHWDrawState& d);
  // Drops the targets whose content the draw's grown targets took over.
  void DropEnclosingTargets(const GSHWDrawState& d);
  void ReconcileAfterLookup(GSHWDrawState& d);
  void ReconcileWidthAndFormat(GSHWDrawState& d);
  void MarkChannels(GSHWDrawState& d);
  void SettleSizesAndAreas(GSHWDrawState& d);
  void SettleFrameArea(GSHWDrawState& d, const GSRect& rect, GSSize need, bool full_clear);
  void SettleDepthArea(GSHWDrawState& d, GSSize need, bool full_clear);
  // A target grown over the memory of another of its kind and width takes that one's content;
  // the other's base, when there was one.
  std::optional<uint32_t> CopyEnclosedTarget(GSTextureCache::Target* t, uint32_t psm);
  // Marks dirty the rows below a target's valid area that the draw's growth leaves to local memory.
  void LoadRowsBelowValidArea(GSTextureCache::Target* t, const GSRect& old_valid, int32_t old_height,
                              const GSRect& draw, int32_t height, uint32_t kept);
  // Marks dirty the columns right of a target's valid area, in its rows, that the draw's growth
  // leaves to local memory.
  void LoadColumnsRightOfValidArea(GSTextureCache::Target* t, const GSRect& old_valid, const GSRect& draw);
  void RefreshTargetsFromMemory(GSHWDrawState& d);
  // A source read from local memory that the new frame target holds becomes a view of it.
  void AdoptSourceIntoNewTarget(GSHWDrawState& d);
  // A view of a target (the frame's or another) read at another pixel size reads the target
  // through local memory.
  void ReadOtherPixelSizeFromMemory(GSHWDrawState& d);
  // Fills m_draw_desc for the draw; false when the draw is dropped.
  bool AssembleRenderState(GSHWDrawState& d);
  // Binds the draw's source and sets wrap modes, filtering, sampler key and texture constants;
  // false when the draw must end (a copy of a sampled target could not be had).
  bool SetupTextureSampling(const GSHWDrawState& d, float target_scale);
  // The texels the draw's coordinates reach, moved by the origin of the source's region.
  GSRect TexelsReadRect(const GSTextureCache::Source& src) const;
  // Half-pixel offset option 5: draws larger than a page from an upscaled source.
  void ApplyHalfPixelOffsetAtScale(const GSTextureCache::Source& src);
  // Scissor, draw and sample areas; `scissor_to_draw` cuts the scissor to the draw's area.
  void SetupDrawRectangles(const GSHWDrawState& d, float scale, bool scissor_to_draw);
  // The device draw, or the kept draw of a channel-shuffle run rendering into `rt`.
  void SubmitDraw(GSTextureCache::Target* rt);
  // Dumps of the draw's textures and targets before and after it, and of its description.
  void DumpBeforeDraw(const GSHWDrawState& d);
  void DumpDrawDescription();
  void DumpAfterDraw(const GSHWDrawState& d);
  // The frame and depth targets' dumps, before the draw or after it.
  void DumpTargets(const GSHWDrawState& d, bool after);
  // Valid and drawn areas and last-draw stamps of the targets after the draw.
  void RecordDrawnAreas(GSHWDrawState& d);
  void EnsureKeptBuffers();

  void ReadTextureCoordinateOffset();
  // Drops the recent transfer records too old for target creation to use.
  void PruneTransferRecords();
  // The display target of a frame buffer, refreshed; its texture and scale.
  GSTexture* DisplayTargetTexture(const GIFRegTEX0& TEX0, const GSSize& size, bool feedback, int circuit,
                                  float* scale, int32_t* y_offset);

  std::unique_ptr<GSTextureCache> m_texture_cache;
  // Keeps palettes drawn into targets on the GPU for the CLUT.
  std::unique_ptr<GSRendererHWClutHost> m_clut_host;
  GSPaletteSourceState m_palette_source;
  // Copies of the queued vertices and indices for draws executed after the queue moved on.
  std::vector<GSDrawVertex> m_kept_vertices;
  std::vector<uint16_t> m_kept_indices;
};
