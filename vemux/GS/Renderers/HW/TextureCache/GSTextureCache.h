#pragma once

#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSRegisters.h"
#include "vemux/GS/Renderers/Common/GSAlignedClass.h"
#include "vemux/GS/Renderers/Common/GSFastList.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSDirtyRegion.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

enum class ShaderConvert : uint8_t;
#include <utility>
#include <vector>

class GSDownloadTexture;
class GSRendererHWServices;
class GSTexture;
struct GSHashState;

// The hardware renderer's GPU copies of GS local memory: sources (textures draws read), targets
// (render and depth buffers draws write), shared palettes and a content-hash cache of source
// textures, kept in step with local memory. Local memory is counted in 256-byte blocks 0 to
// 0x3FFF, 32 to an 8 KiB page; a surface whose area runs past block 0x3FFF is compared with its
// end raised by 0x4000. Texture memory is counted as width x height x 4 bytes per texture
// (width x height for R8) in four counters. Everything runs on the GS owner thread.
class GSTextureCache
{
public:
  class Source;
  class Target;
  struct Palette;
  struct HashCacheEntry;

  // -- Records --

  // The part of a texture a source covers: signed 16-bit bounds, bits 0-15 min_x, 16-31 max_x,
  // 32-47 min_y, 48-63 max_y. A direction whose two bounds are both 0 is absent (the whole
  // texture that way).
  struct SourceRegion
  {
    uint64_t bits = 0;

    bool HasX() const { return (bits & 0xFFFFFFFFu) != 0; }
    bool HasY() const { return (bits >> 32) != 0; }
    int32_t MinX() const { return static_cast<int16_t>(bits); }
    int32_t MaxX() const { return static_cast<int16_t>(bits >> 16); }
    int32_t MinY() const { return static_cast<int16_t>(bits >> 32); }
    int32_t MaxY() const { return static_cast<int16_t>(bits >> 48); }
    void SetX(int32_t min_x, int32_t max_x);
    void SetY(int32_t min_y, int32_t max_y);

    // (min_x, min_y, max_x, max_y), 0 .. tw or 0 .. th for an absent direction.
    GSRect ToRect(int32_t tw, int32_t th) const;
    GSSize GetSize(int32_t tw, int32_t th) const;
    // The region at mip level `level`: offsets shifted down, extents too but at least 1.
    SourceRegion AtLevel(int level) const;
    // The part of a texture of TEX0's size that a draw with these region wrap modes can reach.
    static SourceRegion FromClamp(const GIFRegTEX0& TEX0, const GIFRegCLAMP& CLAMP);
  };

  // The first and last mip level of a draw.
  struct MipRange
  {
    int32_t first = 0;
    int32_t last = 0;
  };

  // Common part of sources and targets; allocated 32-byte aligned.
  class Surface : public GSAlignedClass<32>
  {
  public:
    // The block range of an area in layout (bp, bw, psm) meets [TBP0, unwrapped end].
    bool OverlapsRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect) const;
    // The first and last pixel of `rect` in layout (bp, bw, psm) lie in [TBP0, unwrapped end].
    bool ContainsRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect) const;
    // end_block, plus 0x4000 when the area wraps past the end of memory.
    uint32_t UnwrappedEndBlock() const { return end_block < TEX0.TBP0 ? end_block + 0x4000 : end_block; }

    GSTexture* texture = nullptr; // owned unless shared_texture
    // A source's texture register; a target's base, width and format in the same bit positions.
    GIFRegTEX0 TEX0{};
    GIFRegTEXA TEXA{};
    GSSize unscaled_size{};
    float scale = 1.0f; // texture pixels per GS pixel
    int32_t age = 0;    // vsyncs since last use
    // The block just past the area the surface covers (may lie below TBP0 when it wraps).
    uint32_t end_block = 0;
    bool is_32bit_format = false;
    // A target of the other kind at the same base took over this target's data.
    bool dst_matched = false;
    bool shared_texture = false; // the texture belongs to a target or a hash-cache entry

  protected:
    Surface() = default;
    ~Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
  };

  // A texture that draws read.
  class Source : public Surface
  {
  public:
    Source(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA);
    // Gives back the texture it owns (to the counter it was added to) and its palette handle.
    virtual ~Source();

    // Makes the texture hold `rect` of mip level `level`, uploading only what it lacks.
    void Update(const GSRect& rect, int level);
    // Refreshes mip level `level` when its TEX0 changed.
    void UpdateMipLevel(const GIFRegTEX0& level_TEX0, const GSRect& rect, int level);
    // The pages the texture covers, and whether they repeat within it.
    void SetPages();
    // Uploads the oldest `count` queued rectangles into mip level `level`.
    void UploadPendingWrites(size_t count, int level);
    // Loads the whole level when its content hash changed.
    void PreloadLevel(int level);
    // The texels of mip level `level` that reach the texture: the region's (or the level's, at
    // most 2048 on a side), never beyond the texture the device gave.
    GSRect LevelArea(int level) const;

    std::vector<GSRect> pending_writes; // local memory still to be uploaded
    bool update_failed = false;
    HashCacheEntry* from_hash_cache = nullptr; // holds one reference of the entry
    std::shared_ptr<Palette> palette_obj;
    // One bit per block of local memory already uploaded (per texture block when repeating);
    // allocated on the first update.
    std::unique_ptr<uint32_t[]> valid_blocks;
    GSTexture* palette_texture = nullptr; // the palette object's texture; not owned
    GSRect valid_rect{};
    MipRange lod;
    SourceRegion region;
    uint8_t valid_hashes = 0;    // bit per mip level: layer_hash valid
    uint8_t complete_layers = 0; // bit per mip level: loaded whole
    bool from_target_flag = false;
    bool target_direct = false; // samples the target's texture itself
    bool repeating = false;     // wider than its buffer: pages repeat
    bool valid_alpha_minmax = false;
    uint8_t alpha_min = 0;
    uint8_t alpha_max = 255;
    const GSTexturePageBlocks* page_to_texture = nullptr; // repeating sources only
    Target* from_target = nullptr;                        // not owned; valid while that target lives
    GIFRegTEX0 from_target_TEX0{};
    GIFRegTEX0 layer_TEX0[7] = {};
    uint64_t layer_hash[7] = {};
    uint16_t page_slots[512] = {}; // the source's slot in each page's list
    GSPageCoverage pages{};
  };

  // A render or depth buffer that draws write.
  class Target : public Surface
  {
  public:
    enum Type : int32_t
    {
      RenderTarget = 0,
      DepthStencil = 1,
    };

    // A new target of a base, width and format (the rest of TEX0 is dropped): nothing valid,
    // nothing dirty, no texture yet.
    Target(const GIFRegTEX0& TEX0, int32_t type);
    // Gives the texture back to the device pool and takes its bytes off the target counter.
    ~Target();

    // Records local memory newer than the GPU copy, merged with the regions it joins.
    void AddDirtyRegion(const GSRect& rect, uint32_t psm, uint32_t bw, uint32_t channels, bool req_linear);
    // An empty valid rectangle becomes `rect`; otherwise with `grow` it takes the union. The end
    // block follows a change.
    void ExtendValidRect(const GSRect& rect, bool grow);
    // An empty drawn rectangle becomes `rect` within the valid one; otherwise with `grow` it takes
    // the union.
    void ExtendDrawnRect(const GSRect& rect, bool grow);
    // Cuts the valid and drawn rectangles to `rect`; returns the valid one.
    GSRect ClampValidRect(const GSRect& rect);
    GSRect ClampDrawnRect(const GSRect& rect);
    // Gives the target a texture of (width, height) GS pixels at its scale, carrying the contents
    // over (only `rect` with `use_rect`). False, target unchanged, when no texture is available.
    // Without `keep_old` the old texture is recycled or deleted; with it, left to the caller.
    bool ResizeTexture(int32_t width, int32_t height, bool recycle_old, bool use_rect, const GSRect& rect,
                       bool keep_old);
    // The valid area's block range meets the area `rect` of layout (bp, bw, psm).
    bool ValidAreaOverlapsRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect) const;
    // The GPU copy holds what a read in format `psm` needs. A 32-bit read of a 24-bit target with
    // valid colour makes it a 32-bit target whose alpha is loaded from local memory.
    bool HasValidChannelsFor(uint32_t psm, bool need_rgb, bool need_alpha);
    // Undoes the doubled alpha of an alpha-corrected render target on the GPU.
    void RemoveAlphaCorrection();
    // Uploads the dirty regions from local memory into the texture and empties the list.
    void RefreshFromMemory(bool skip_alpha_correction);
    // Marks the target used and refreshes it from memory when a dirty region meets `rect`.
    void RefreshIfDirtyIntersects(const GSRect& rect);
    // Doubles the alpha of a render target for the GPU (its alpha range permitting).
    void ApplyAlphaCorrection();
    // Records the channels a draw in `psm` under frame mask `fbmsk` wrote on the GPU.
    void MarkChannelsWritten(uint32_t psm, uint32_t fbmsk);

    bool Is24BitFormat() const { return (TEX0.PSM & 0xF) == 1; }

    int32_t type;
    int32_t alpha_max = 0;
    int32_t alpha_min = 0;
    bool alpha_range = false;      // alpha is known not to be one value
    bool valid_alpha_low = false;  // the GPU copy holds alpha bits 24-27
    bool valid_alpha_high = false; // and bits 28-31
    bool valid_rgb = false;        // and bits 0-23
    bool alpha_corrected = false;  // alpha holds values doubled for the GPU
    bool downscaled = false;       // made at scale 1 while the renderer upscales
    // A channel-shuffle run gave the target its 16-bit frame format while the texture kept its
    // 32-bit rows.
    bool rows_32bit_under_16bit_format = false;
    uint8_t depth_max_top = 0;     // top byte of the largest depth value held; 0 unknown
    uint64_t last_draw = 0;
    bool is_frame = false;
    bool used;
    float pixel_offset = 0.0f;
    GSDirtyRegionList dirty;
    GSRect valid_rect{};
    GSRect drawn_rect{}; // drawn since the last read-back
    int32_t readbacks_since_draw = 0;
  };

  // A CLUT with its alpha range and, on demand, an entry_count x 1 RGBA8 texture of it. Shared
  // by the palette cache and the sources that use it.
  struct Palette
  {
    Palette(const uint32_t* entries, uint16_t entry_count, bool need_texture);
    // Takes the texture's bytes off the source counter and gives the texture back to the pool.
    ~Palette();
    Palette(const Palette&) = delete;
    Palette& operator=(const Palette&) = delete;

    // Makes the texture; false, with a log line, when none is available.
    bool MakeTexture();

    struct AlignedFree
    {
      void operator()(uint32_t* p) const;
    };
    std::unique_ptr<uint32_t[], AlignedFree> clut; // 64-byte aligned copy of the entries
    GSTexture* texture = nullptr;
    uint16_t entry_count;
    uint8_t alpha_min = 0;
    uint8_t alpha_max = 0;
  };

  // Palette entries by content: equal when the counts and all entries are equal.
  struct PaletteKey
  {
    const uint32_t* clut;
    uint16_t entry_count;
    bool operator==(const PaletteKey& other) const;
  };
  struct PaletteKeyHash
  {
    size_t operator()(const PaletteKey& key) const;
  };

  // One palette object per distinct content: map 0 for 16 entries, map 1 for 256.
  class PaletteCache
  {
  public:
    PaletteCache();
    // The shared palette with these entries, made when new (with its texture when asked).
    std::shared_ptr<Palette> FindPalette(const uint32_t* entries, uint16_t entry_count, bool need_texture);
    // Drops the cache's references and reserves the maps again.
    void Clear();

    std::unordered_map<PaletteKey, std::shared_ptr<Palette>, PaletteKeyHash> maps[2];
  };

  // A remembered target size at a base, width and format.
  struct TargetHeightElem
  {
    uint32_t key; // base | width << 14 | PSM << 20
    int32_t width;
    int32_t height;
    uint32_t age; // 0 when last used
  };

  // A texture's content: its bytes (all loaded levels) and palette, format and size.
  struct HashCacheKey
  {
    // The key of a texture in local memory; false when it could not be hashed.
    static bool Create(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, const uint32_t* clut, const MipRange* lod,
                       SourceRegion region, HashCacheKey* key);
    void Reset() { *this = HashCacheKey{}; }
    HashCacheKey WithoutCLUTHash() const;

    uint64_t TEX0_hash = 0;
    uint64_t CLUT_hash = 0;
    // Set through U64, so that the bits outside the named fields, which == compares, are zero
    // whichever compiler made the key (an empty brace may leave unnamed bit-fields as they were).
    GIFRegTEX0 TEX0{.U64 = 0}; // PSM, TW and TH only
    GIFRegTEXA TEXA{.U64 = 0}; // TA0, AEM and TA1 where the format takes alpha from TEXA
    uint32_t region_width = 0;
    uint32_t region_height = 0;
    bool operator==(const HashCacheKey& other) const;
  };
  struct HashCacheKeyHash
  {
    size_t operator()(const HashCacheKey& key) const;
  };

  struct HashCacheEntry
  {
    GSTexture* texture; // owned
    uint32_t refcount;  // sources using the entry
    uint16_t age;       // vsyncs since last unreferenced and used
    uint8_t alpha_min;
    uint8_t alpha_max;
    bool valid_alpha_minmax;
    bool is_replacement; // counted as a replacement texture
  };

  using HashCacheMap = std::unordered_map<HashCacheKey, HashCacheEntry, HashCacheKeyHash>;

  // One side of a block-offset search: a layout with a rectangle in it.
  struct BlockOffsetLayout
  {
    uint32_t psm;
    uint32_t bp;
    uint32_t bw;
    GSRect rect;
    bool operator==(const BlockOffsetLayout& other) const;
  };
  // Where layout `a`'s rectangle lies in layout `b` (whose rectangle is the target's valid one).
  struct BlockOffsetKey
  {
    BlockOffsetLayout a;
    BlockOffsetLayout b;
    bool operator==(const BlockOffsetKey& other) const = default;
  };
  struct BlockOffsetKeyHash
  {
    size_t operator()(const BlockOffsetKey& key) const;
  };
  // A found flag and a rectangle in layout b's pixels.
  struct BlockOffsetValue
  {
    bool found;
    GSRect rect;
  };

  struct SourceMap
  {
    // Owns the source from now on and lists it over each of its pages.
    void Add(Source* source);
    // Unlists the source, lets go of its hash-cache entry and deletes it.
    void RemoveSource(Source* source);
    // Deletes every source, letting go of their hash-cache entries, and empties the page lists.
    void RemoveAll();

    std::unordered_set<Source*> all_sources; // owns every cached source
    FastList<Source*> page_sources[512];     // the sources over each page, newest first
  };

  struct TemporaryTextureInfo
  {
    uint32_t block_base = 0; // of the depth buffer it stands for
    int32_t offset = 0;
    int32_t extra = 0;
    GSRect rect{};
  };

  // -- The cache --

  GSTextureCache(GSRendererHWServices& renderer, GSLocalMemory& mem);
  ~GSTextureCache();
  GSTextureCache(const GSTextureCache&) = delete;
  GSTextureCache& operator=(const GSTextureCache&) = delete;

  // Bytes a texture counts for in the memory counters.
  static uint64_t TextureBytes(const GSTexture* texture);

  // Lifetime and read-back.

  // Empties the chosen caches; dropping targets drops the sources too (they may use targets).
  void DropAll(bool sources, bool targets_too, bool hash_cache_too);
  // Writes the drawn rectangle of every render, then every depth target back to local memory.
  void ReadbackAllTargets();
  // Copies `rect` (GS pixels of the target) of the target's GPU copy into local memory where the
  // target's valid channels hold newer data. True when local memory holds the GPU's data for
  // `rect` afterwards (also when there was nothing to write); false, logged, when the copy failed.
  bool ReadTargetToMemory(Target* target, const GSRect& rect);
  // Writes what the target drew back to local memory; once written it holds nothing newer there.
  void WriteBackDrawnArea(Target* target);
  // Gives the draw's temporary texture back to the pool.
  void ReleaseTemporaryTexture();
  // Before the host reads `rect` of layout (bp, bw, psm): writes back what targets drew there and
  // local memory lacks, shrinking their drawn rectangles. `full_flush` writes back whole drawn
  // rectangles.
  void WriteBackBeforeRead(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect, bool full_flush);
  // Before a transfer reads `rect` of layout (bp, bw, psm), after WriteBackBeforeRead: writes back
  // the drawn part of every target that meets the pages the transfer reads, whatever its size and
  // wherever the target lies in it (depth targets for reads of 16 or more bits per pixel).
  void WriteBackDrawnPagesBeforeRead(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect);

  // Returns an entry's texture to the pool, off the counter of its kind, and erases the entry;
  // the following entry.
  HashCacheMap::iterator RemoveFromHashCache(HashCacheMap::iterator entry);

  // Aging, once per vsync.

  // Sources, hash-cache entries, targets and remembered target sizes unused for longer than their
  // kind allows leave the cache; the hash cache is brought back towards 800 entries.
  void AgeCaches();
  // The hash-cache part of AgeCaches.
  void AgeHashCache();

  // Hash cache.

  // The shared texture of this content, made when new, with one more reference; null when the
  // texture is not to be cached or cannot be made. `paltex` asks for palette indices (R8) and
  // tells whether the texture holds them.
  HashCacheEntry* LookupHashCache(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, bool& paltex, const uint32_t* clut,
                                  const MipRange* lod, SourceRegion region);
  // Takes a loaded replacement texture for the key; sources of an older texture get the new one.
  void InjectHashCacheTexture(const HashCacheKey& key, GSTexture* texture, uint8_t alpha_min, uint8_t alpha_max);
  // Feeds the level's bytes (raw blocks where the format owns whole words, else decoded texels)
  // to the hash state; false when no scratch could be had.
  bool HashTexture(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, SourceRegion region, GSHashState* state);
  // Decodes one level from local memory into `level` of the texture (palette indices with
  // `indices`), measuring its alpha range when asked; false, logged, when no scratch could be had.
  static bool LoadTextureLevel(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, SourceRegion region,
                               GSLocalMemory& mem, bool indices, GSTexture* texture, int level, uint8_t* alpha_range);

  // Sources.

  // Preloading is on and the texture is small enough to be loaded whole and compared by its
  // hash: at most 512 texels on a side, or 1024 by at most 256.
  static bool IsPreloadable(const GIFRegTEX0& TEX0);
  // Removes every listed source made from the target.
  void RemoveSourcesOfTarget(Target* target);
  // Gives the source the palette object of the current CLUT (with its texture when asked) and,
  // when asked, its alpha range.
  void AttachPaletteToSource(Source* source, uint16_t entry_count, bool need_texture, bool take_alpha_range);
  // Writes the source's texels of `rect` back into local memory.
  void ReadSourceToMemory(Source* source, const GSRect& rect);
  // Gives the source another texture (owned, shared or a hash-cache entry's).
  void SwapSourceTexture(Source* source, GSTexture* texture, float scale, const GSSize& size, HashCacheEntry* entry,
                         bool shared);
  // The source a draw reads: from local memory (dst null) or from the target `dst` holding the
  // texture at (x_offset, y_offset). Listed in the source map unless it serves the draw only
  // (temporary_source); null when no texture could be had.
  Source* MakeSource(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, const GIFRegCLAMP& CLAMP, Target* dst,
                     int32_t x_offset, int32_t y_offset, const MipRange* lod, const GSRect* src_range,
                     GSTexture* gpu_clut, SourceRegion region, bool force_temporary);
  // The texture a draw samples over `src_range`: a cached source, a render target holding it, a
  // depth target (with `allow_depth`), several targets merged, or a new source from local memory.
  // Null when the texture cannot be used or no texture could be had.
  Source* FindOrCreateSource(bool allow_depth, const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA,
                             const GIFRegCLAMP& CLAMP, const GSRect& src_range, const MipRange* lod,
                             bool possible_shuffle, bool linear, const GIFRegFRAME& FRAME, bool req_color,
                             bool req_alpha);
  // The texture of a depth read: a cached source, or a source sampling the depth target at or
  // around the base (or the render target there that holds its data); with `allow_fallback` a
  // render target at the base or a source from FindOrCreateSource, else null.
  Source* FindDepthSource(bool allow_fallback, const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA,
                          const GIFRegCLAMP& CLAMP, const GSRect& src_range, bool possible_shuffle, bool linear,
                          const GIFRegFRAME& FRAME, bool req_color, bool req_alpha, bool attach_palette);
  // A texture at `bp` can be placed in the target's layout by page arithmetic.
  static bool TextureFitsTargetLayout(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect,
                                      uint32_t target_bp, uint32_t target_psm, uint32_t target_bw);
  // One source of a texture whose pages several render targets (and local memory) hold.
  Source* MakeMergedSource(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, SourceRegion region, float scale);

  // The source and depth texture of the current draw only.
  void DropTemporarySource();
  void SetTemporaryTexture(GSTexture* texture) { temporary_texture = texture; }
  GSTexture* GetTemporaryTexture() const { return temporary_texture; }
  void SetTemporaryTextureInfo(uint32_t block_base, int32_t offset, int32_t extra)
  {
    temporary_texture_info = {block_base, offset, extra, {0, 0, 0, 0}};
  }
  void SetTemporaryTextureRects(const TemporaryTextureInfo& info) { temporary_texture_info = info; }
  TemporaryTextureInfo GetTemporaryTextureInfo() const { return temporary_texture_info; }

  // Invalidation.

  // After the GS wrote `rect` of layout (bp, bw, psm): sources over it lose what changed, and
  // with `targets_too` targets are marked dirty or deleted.
  void InvalidateMemoryRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect, bool targets_too);
  // The per-page step of InvalidateMemoryRect for the sources over `page`.
  void InvalidatePageSources(uint32_t page, uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect);
  // Trims, re-marks or deletes the targets a draw's write of blocks [start, end] overlaps.
  void InvalidateTargetsInRange(uint32_t start, uint32_t end, uint32_t psm, uint32_t bw, uint32_t fbmsk,
                                bool exact_base_dirty);
  // After a write into the target of kind `type` at `bp`: keeps the channels the write left alone
  // or deletes the target.
  void UpdateTargetChannelValidity(int32_t type, uint32_t bp, uint32_t psm, uint32_t fbmsk, bool dirty_only);
  Target* FindTargetByBase(uint32_t bp, uint32_t bw, int32_t type, uint32_t end_block);

  // GPU moves.

  // A local-to-local move done between targets; false when local memory must do it.
  bool MoveOnGPU(uint32_t SBP, uint32_t SBW, uint32_t SPSM, int32_t sx, int32_t sy, uint32_t DBP, uint32_t DBW,
                 uint32_t DPSM, int32_t dx, int32_t dy, int32_t w, int32_t h);
  // 16-bit data moved 8 pixels sideways inside a 32-bit render target, as one shuffle draw.
  bool ShuffleMove(uint32_t BP, uint32_t BW, uint32_t PSM, int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t w,
                   int32_t h);
  // Page-aligned moves between targets of buffers BW pages wide.
  bool PageMove(uint32_t SBP, uint32_t DBP, uint32_t BW, uint32_t PSM, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                int32_t w, int32_t h);
  // `count` pages from page `src_page` of src (`src_width` pages a row) to dst, in one batch;
  // false when a copy needed for pages moved within one target could not be had.
  bool CopyPages(Target* src, uint32_t src_width, uint32_t src_page, Target* dst, uint32_t dst_width,
                 uint32_t dst_page, uint32_t count, ShaderConvert shader);
  // The steps of MoveOnGPU: a destination target found or made for a move out of `src` (null
  // when the cache cannot size one), the copy of the texels, and the record of where the next
  // page-sized move would start.
  Target* MakeMoveDestination(Target& src, uint32_t DBP, uint32_t DBW, uint32_t DPSM, int32_t sx, int32_t sy,
                              int32_t dx, int32_t dy, int32_t w, int32_t h);
  bool CopyMovedTexels(Target& src, const GSRect& srect, Target& dst, const GSRect& drect, bool other_base,
                       uint32_t DPSM, bool alpha_only);
  void RecordMoveContinuation(const Target& src, const GSRect& srect, const Target& dst, const GSRect& drect,
                              uint32_t move_sbp, uint32_t move_dbp);
  // Whether a target for which `kept_in_step` is false holds blocks of the rect (bp, bw, psm) that
  // a move writes: a copy between textures would leave its copy of them stale, so the move is
  // left to local memory, whose invalidation marks such targets.
  bool MoveLeavesTargetStale(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect,
                             const std::function<bool(const Target&)>& kept_in_step);
  Target* FindTargetAtBase(uint32_t bp, uint32_t psm);
  Target* FindTargetOverlappingRange(uint32_t start, uint32_t end);
  Target* FindTargetOverlappingRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect);
  // Moves the first 32-bit target at `bp` (render, else depth) to the front of its list.
  bool PromoteTargetAtBase(uint32_t bp);
  // Deletes the render targets of rt's width that lie inside it.
  void DropTargetsCoveredBy(Target* rt);
  // Removes the sources made from the target, unlists it and deletes it.
  void DeleteTarget(Target* target);
  // The same, but leaves the target of the draw's own source alone (the source must outlive it).
  void DeleteTargetUnlessSourceOf(Target* target, const Source* src);

  // Target creation.

  // A target of w x h GS pixels at `scale` with a pooled texture, listed first; null when no
  // texture can be had.
  Target* AllocateTarget(const GIFRegTEX0& TEX0, int32_t w, int32_t h, float scale, int32_t type, bool clear);
  // A new target with the channels the draw writes valid and what local memory holds for it
  // marked dirty; null when `size` is empty or no texture can be had.
  Target* MakeTarget(const GIFRegTEX0& TEX0, const GSSize& size, const GSSize& valid_size, float scale, int32_t type,
                     bool used, uint32_t fbmsk, bool is_frame, bool preload, bool preserve, const GSRect& draw_rect,
                     Source* src);
  // Marks dirty what a new (or re-made) target must load from local memory, then reconciles the
  // older targets over the same memory with it; true when a recorded clear covered it, so that
  // nothing need be loaded.
  bool PrepareNewTarget(const GIFRegTEX0& TEX0, const GSSize& size, const GSSize& valid_size, bool is_frame,
                        bool preload, bool preserve, const GSRect& draw_rect, Target* target, Source* src);
  // With the texture-inside-target option, folds the targets of target's kind that lie inside it
  // into it and deletes them; `src` (the draw's source, or null) follows its origin.
  void AbsorbContainedTargets(Target* target, Source* src);

  // Makes a found target fit a use: the wanted scale, a 32-bit depth buffer read as 24-bit, data
  // reinterpreted between 16 and 32 bits, colour the draw keeps but the GPU copy lacks, and an
  // area the draw overwrites that need not be loaded. Null when a texture could not be had.
  Target* AdaptTarget(Target* target, const GIFRegTEX0& TEX0, const GSSize& size, float scale, int32_t type,
                      bool used, uint32_t fbmsk, bool is_frame, bool preload, bool keep_rgb, bool keep_alpha,
                      const GSRect& draw_rect, bool shuffle, bool keep_scale, Source* src);

  // Target lookup.

  // The target of kind `type` a draw writes for the buffer TEX0 (base, width, format), adapted
  // to the draw; else a target of the other kind at the base converted into one. Targets the
  // draw proves stale are deleted on the way. Null when nothing fits: the caller makes a target.
  Target* FindTarget(const GIFRegTEX0& TEX0, const GSSize& size, float scale, int32_t type, bool used, uint32_t fbmsk,
                     bool preload, bool keep_rgb, bool keep_alpha, const GSRect& draw_rect, bool shuffle,
                     bool may_clear, bool keep_scale, Source* src, Target* depth_target, int32_t offset);
  // The depth value a colour stands for when a colour buffer is read as a depth buffer.
  static float ColorToDepthValue(uint32_t color, int32_t src_bits, int32_t dst_bits);

  // Display targets.

  // The render target holding the frame buffer TEX0 (base, width, format) shows over `size`:
  // found, grown and adapted, or made from what the recent transfers wrote; null when none.
  Target* FindDisplayTarget(const GIFRegTEX0& TEX0, const GSSize& size, float scale, bool is_feedback);
  // The texture, scale and valid rectangle of the render target of exactly this base, format and
  // width; a null texture when there is none.
  void LookupTargetForDisplay(uint32_t bp, uint32_t psm, uint32_t width, GSTexture** texture, float* scale,
                              GSRect* rect);
  // Grows the target's texture to hold a display of w x h starting at the display's base.
  void ScaleTargetForDisplay(Target* t, const GIFRegTEX0& dispfb, int32_t w, int32_t h);

  // Target bookkeeping.

  // Grows a target whose whole texture is valid when a read at (bp, psm, bw) reaches past it.
  void GrowTargetForRect(Target* target, const GSRect& rect, uint32_t bp, uint32_t psm, uint32_t bw);
  // The size remembered for the layout, remembering the given one when there is none (with
  // `grow` the larger of both).
  GSSize GetRememberedTargetSize(uint32_t bp, uint32_t bw, uint32_t psm, int32_t width, int32_t height, bool grow);
  // Adds the dirty regions a write of `rect` in layout (bp, psm, bw) causes in the target.
  void MarkTargetDirtyForWrite(uint32_t bp, uint32_t psm, uint32_t bw, Target* target, const GSRect& rect);
  // Addresses the target with `bw` pages per row. Its pixels keep their blocks only in the first
  // row of pages up to the narrower width: what it drew elsewhere is written back to local memory
  // first, and the rest of its valid area is marked dirty so that it reloads in the new layout.
  void ChangeTargetWidth(Target* target, uint32_t bw);
  // The pixels of format `psm` that lie in the same blocks at `bw_a` and at `bw_b` pages per row:
  // the first row of pages up to the narrower width.
  static GSRect BlocksSharedByWidths(uint32_t psm, uint32_t bw_a, uint32_t bw_b);
  // After a draw into `drawn` over `rect` of layout (bp, bw, psm): the other render targets over
  // those blocks hold stale pixels there. They write what they drew back to local memory and are
  // marked dirty there, so that they neither write the stale pixels back nor show them.
  void MarkOverlappedTargetsStale(const Target* drawn, uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect);
  // Before the target reloads `rect` (its pixels) from local memory: the other targets of its
  // kind write back what they drew over those blocks, which local memory does not hold yet.
  void WriteBackTargetsDrawnOver(const Target* target, const GSRect& rect);
  // Before a texture of layout `layout` is read over `rect` from local memory: every target
  // writes back what it drew over those blocks.
  void WriteBackTargetsDrawnOver(const GIFRegTEX0& layout, const GSRect& rect);

  // Layout translation.

  // The 14-bit block of pixel (x, y) in layout (bp, bw, psm).
  static uint32_t BlockNumberInLayout(uint32_t psm, int32_t x, int32_t y, uint32_t bp, uint32_t bw);
  // `src_rect` of layout (sbp, spsm, sbw) in the pixels of the target layout (tbp, tpsm, tbw)
  // whose valid area ends at block tebp; (0, 0, 0, 0) when it cannot be translated.
  GSRect TranslateRectBetweenLayouts(uint32_t tbp, uint32_t tebp, uint32_t tbw, uint32_t tpsm,
                                     const GSRect& target_valid, uint32_t sbp, uint32_t spsm, uint32_t sbw,
                                     const GSRect& src_rect, bool is_invalidation);
  GSRect TranslateRectForTarget(const Target* target, uint32_t bp, uint32_t psm, uint32_t bw, const GSRect& rect,
                                bool is_invalidation);

  // Block ranges and searches.

  // The block range of `rect` in layout (bp, bw, psm) meets [start, end], end unwrapped.
  static bool RectOverlapsBlockRange(uint32_t start, uint32_t end, uint32_t bp, uint32_t bw, uint32_t psm,
                                     const GSRect& rect);
  // Where key.a's rectangle lies in key.b's pixels (memoised).
  BlockOffsetValue FindBlockOffset(const BlockOffsetKey& key);
  // The same within a target, nothing when a dirty region meets the found blocks.
  BlockOffsetValue FindBlockOffsetInTarget(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect,
                                           const Target* target);
  // A target that `target` encloses: the first of the list `type` from `target`'s base on, of its
  // width, ending within it and of a format compatible with `psm`.
  Target* FindEnclosingTarget(const Target* target, int32_t type, uint32_t psm);

  // Makes the render target's colour a copy of the depth target's data; false when no larger
  // texture was available.
  bool CopyDepthIntoTarget(Target* rt, Target* depth);

  // Palettes.

  std::shared_ptr<Palette> FindPalette(const uint32_t* entries, uint16_t entry_count, bool need_texture);
  // The texture of the render target that holds a palette of CLUT base `cbp` and format `cpsm`
  // (width `cbw`, 0 any) of `size` pixels, with the palette's position and the target's scale;
  // null when none does.
  GSTexture* FindPaletteInTarget(uint32_t cbp, uint32_t cpsm, uint32_t cbw, GSExtent* offset, float* scale,
                                 const GSSize& size);

  GSRendererHWServices& renderer;
  GSLocalMemory& mem;

  PaletteCache palette_cache;
  SourceMap source_map;
  uint64_t source_memory_usage = 0; // sources with their own texture, and palette textures
  HashCacheMap hash_cache;
  uint64_t hash_cache_memory_usage = 0;
  uint64_t hash_cache_replacement_memory_usage = 0;
  FastList<Target*> targets[2]; // render targets, depth targets; most recently used first
  FastList<TargetHeightElem> target_sizes;
  // Targets, and sources made from targets that have a texture of their own.
  uint64_t target_memory_usage = 0;
  // A local-to-local move that the next one may continue: next source block, source base,
  // next destination block, destination base; all -1 when there is none.
  int32_t move_continuation[4] = {-1, -1, -1, -1};
  std::unordered_map<BlockOffsetKey, BlockOffsetValue, BlockOffsetKeyHash> block_offset_cache;
  Source* temporary_source = nullptr;
  GSTexture* temporary_texture = nullptr;
  TemporaryTextureInfo temporary_texture_info;
  std::unique_ptr<GSDownloadTexture> color_download_texture;
  std::unique_ptr<GSDownloadTexture> uint16_download_texture;
  std::unique_ptr<GSDownloadTexture> uint32_download_texture;

  // The scratch local-memory texels are unswizzled into before an upload; larger jobs allocate
  // their own. One for the process, allocated with the cache.
  static constexpr size_t kUnswizzleBufferSize = 0x900000;
  static uint8_t* unswizzle_buffer;
  // Caches alive in the process; the scratch above lives while any does.
  static uint32_t live_caches;
  // The unreferenced hash-cache entries ageing collects when the cache is over its goal, with
  // their ages.
  static std::vector<std::pair<HashCacheMap::iterator, uint32_t>> hash_cache_eviction_list;

private:
  // The targets of `list` but `except` write back what they drew over `rect` of layout `to`.
  void WriteBackTargetsDrawnOver(FastList<Target*>& list, const Target* except, const GIFRegTEX0& to,
                                 const GSRect& rect);
  // A target lookup's inputs, as FindTarget takes them.
  struct TargetQuery
  {
    const GIFRegTEX0& TEX0;
    GSSize size;
    float scale;
    int32_t type;
    bool used;
    uint32_t fbmsk;
    bool keep_rgb;
    bool keep_alpha;
    GSRect draw_rect;
    bool shuffle;
    bool may_clear;
    Source* src;
    Target* depth_target;
    int32_t offset;
  };
  enum class Verdict
  {
    Accept,
    Skip,
    Drop,
  };
  // One pass of FindTarget over the list `list_type` (the other kind's with `other_kind`).
  Target* FindTargetInList(const TargetQuery& q, int32_t list_type, bool other_kind);
  // What the lookup does with a target at exactly its base.
  Verdict ExactBaseVerdict(const TargetQuery& q, Target* t, bool other_kind, bool keep_any, bool only_alpha);
  // The target of the other kind at the base that a conversion starts from, deleting the ones the
  // draw overwrites; null when none.
  Target* FindDstMatch(const TargetQuery& q);
  // Deletes a target of the other kind; the draw's source that samples it keeps its texture.
  void DropDstMatchCandidate(Target* t, Source* src);
  // A new target of the kind asked for carrying m's data over.
  Target* ConvertTargetKind(Target* m, const TargetQuery& q);
  // A source lookup's texture registers and what follows from them.
  struct SourceQuery
  {
    GIFRegTEX0 TEX0;
    GIFRegTEXA TEXA;
    GIFRegCLAMP CLAMP;
    GSRect src_range;
    uint16_t pal = 0;                // palette entries of the format
    GSTexture* gpu_clut = nullptr;   // the draw's palette texture for indexed formats
    SourceRegion region;             // from CLAMP
    bool region_exceeds = false;     // the region reaches past the texture's size
    GSRect block_rect{};             // src_range aligned to the format's blocks
    static SourceQuery Of(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, const GIFRegCLAMP& CLAMP,
                          const GSRect& src_range, GSRendererHWServices& renderer);
  };
  // What the render-target search found: the target with the texture's offset in it, a target to
  // merge from, and whether a target at the base missed the range.
  struct RenderTargetMatch
  {
    Target* target = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    Target* merge_from = nullptr;
    bool no_overlap = false;
    // Replaces the draw's region when set: the texture is clamped to its own size inside the target.
    SourceRegion region;
  };
  bool CachedSourceMatches(const Source* s, const SourceQuery& q, const MipRange* lod);
  // The newest matching source over the texture's first page or base page, moved to the front.
  Source* LookupCachedSource(const SourceQuery& q, const MipRange* lod);
  // The alpha a texture read from a target can hold: TEXA's for 24-bit reads; unknown for 32-bit
  // texels over 16-bit colour; the target's range otherwise, mapped through TEXA when the target
  // holds 16-bit colour.
  static void TakeTargetAlphaRange(Source& src, const Target& dst, const GIFRegTEXA& TEXA);
  // Brings a cached source up to date for the draw; false when it was removed instead.
  bool UseCachedSource(Source* s, const SourceQuery& q);
  // Whether textures of `psm` are looked for in render targets: 4-bit ones only with
  // "UserHacks_CPU_FB_Conversion".
  static bool TexturesMayComeFromTargets(uint32_t psm);
  RenderTargetMatch FindRenderTargetForTexture(const SourceQuery& q, bool possible_shuffle, bool linear,
                                               const GIFRegFRAME& FRAME, bool req_color, bool req_alpha);
  // The texture lies inside render target t: records it (or a merge) in m; true when the search
  // ends with it.
  bool PlaceTextureInsideTarget(const SourceQuery& q, Target* t, bool possible_shuffle, const GIFRegFRAME& FRAME,
                                bool req_color, bool req_alpha, RenderTargetMatch& m);
  // The depth-target step of FindOrCreateSource.
  Source* FindSourceInDepthTargets(const SourceQuery& q, bool possible_shuffle, bool linear,
                                   const GIFRegFRAME& FRAME, bool req_color, bool req_alpha);
  // Holds a new source as the draw's temporary one or lists it in the source map.
  Source* KeepSource(Source* made, bool temporary);
  // A new target and the area of local memory it covers, reconciled with older targets.
  struct OverlapContext
  {
    Target* n;
    GSRect R;         // its valid rectangle, or its size
    uint32_t n_end;   // the last block of R, unwrapped
    bool keep_old;    // the new target keeps what memory held (no recorded clear covered it)
    bool preserve;
    GSRect draw_rect;
    Source* src;
  };
  // Copies older targets over the new target's memory into it, cuts them where it starts, moves
  // them past its end or deletes them.
  void ResolveOverlappingTargets(Target* n, bool keep_old, bool preserve, const GSRect& draw_rect, Source* src);
  // One older target against a new colour or depth target; true when the walk ends.
  bool ResolveColourOverlap(const OverlapContext& c, Target* t);
  bool ResolveDepthOverlap(const OverlapContext& c, Target* t);
  // The first half of PrepareNewTarget; `loadable` false when the target is not to be loaded at all.
  bool MarkNewTargetDirty(const GIFRegTEX0& TEX0, const GSSize& size, const GSSize& valid_size, bool is_frame,
                          bool preload, bool preserve, const GSRect& draw_rect, Target* target, bool* loadable);
  // Another render or depth target's stored block range meets the target's.
  bool OverlapsOtherTarget(const Target* target);
  // The area of a target a read of `r` in layout (bp, bw, psm) writes back: the read translated
  // into the target when the layouts line up, else the target's drawn rectangle.
  GSRect WriteBackArea(Target* t, uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r, bool full_flush);
  // One render target's part of a write-back; true when the write-back is complete.
  bool WriteBackRenderTarget(Target* t, uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r, uint32_t read_end,
                             bool full_flush);
  // Takes a written area off the drawn rectangle where what remains is still a rectangle.
  static void ShrinkDrawnRect(Target* t, const GSRect& written);
  // The 16 <-> 32-bit step of AdaptTarget; false, the valid rectangle as it was, when no texture
  // could be had.
  bool ReinterpretTarget(Target* target, const GIFRegTEX0& TEX0, float s, bool grew, bool shuffle, Source* src);
  // A new display target from local memory, or the target a covering transfer refreshed.
  Target* MakeDisplayTarget(const GIFRegTEX0& TEX0, const GSSize& size, float scale, bool is_feedback);
  // A new target's alpha is valid when a recent upload of its base wrote it.
  void TakeAlphaFromRecentUpload(Target* t, const GSSize& size);
  // The read-back's copy and store, once the rectangle is known to need one; the channels of the
  // pixels inside `keep` stay as local memory holds them.
  bool CopyTargetToMemory(Target* target, const GSRect& rect, const std::vector<GSDirtyRegionList::Part>& keep);
  // Fills the source's texture with the 8-bit indices the target's colours stand for; false,
  // logged, when no native-size copy of an upscaled target could be had.
  bool MakeIndexedSourceTexture(Source* src, Target* dst, int32_t x_offset, int32_t y_offset);
  // Memoises a block-offset result, emptying the memo first when it is full.
  void StoreBlockOffset(const BlockOffsetKey& key, const BlockOffsetValue& value);
  // The pixel of the first block `bp` found scanning rows from `y0` and columns from 0 in layout
  // (base, bw, psm) over `width` x `height` pixels; memoised under `key`.
  bool SearchBlockPosition(const BlockOffsetKey& key, uint32_t psm, uint32_t base, uint32_t bw, uint32_t bp,
                           int32_t y0, int32_t width, int32_t height, int32_t* x, int32_t* y);
};

// The one cache while the hardware renderer exists; set and cleared by that renderer.
extern GSTextureCache* g_active_texture_cache;
