#pragma once

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSRegisters.h"
#include "vemux/GS/Renderers/Common/GSFastList.h"

#include <cstdint>
#include <string>
#include <unordered_set>

#ifndef VEMUX_ISA
#error "The software renderer is compiled once per vector level."
#endif

namespace VEMUX_ISA {

// Linear, unswizzled copies of the textures that software draws sample, filled block by block
// where draws read and forgotten page by page where local memory is written. Every texture is
// listed under each 8 KiB page it covers, so invalidation walks one list per written page. GS
// owner thread only; queued draws read the pixel buffers concurrently, so nothing here frees a
// buffer except ageing and RemoveAll, which the renderer runs only with the rasterizer idle.
class GSTextureCacheSW
{
public:
  class Texture
  {
  public:
    // The texture of TEX0 in `mem`, with rows of 2^RowExponent(tw0, TEX0) texels.
    Texture(GSLocalMemory& mem, uint32_t tw0, const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA);
    // Frees the pixel buffer.
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Makes the object describe another texture. A buffer of the same size is kept, but none of
    // its contents is trusted any more.
    void Rebind(uint32_t tw0, const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA);
    // Copies the blocks under rect (texels) that are not up to date. False only when the pixel
    // buffer cannot be allocated; the texture then stays as it was.
    bool UpdateRect(const GSRect& rect);
    // Writes the texture as an image, palette indices looked up in the CLUT's current palette.
    bool Save(const std::string& path) const;
    // The number of the buffer's last texel (or index byte with a palette).
    uint32_t LastTexel() const;

    GSLocalMemory* mem;
    GSSwizzleOffset offset;
    GSPageCoverage pages;  // of the whole area (0, 0, 2^TW, 2^TH)
    GIFRegTEX0 TEX0;
    GIFRegTEXA TEXA;
    uint8_t* buff = nullptr;  // 32-byte aligned; 32-bit texels, or 8-bit indices with a palette
    uint32_t tw;              // rows hold 2^tw texels
    uint32_t age = 0;         // vsyncs since the last lookup
    uint8_t complete = 0;     // read whole since the last invalidation
    GSRect read_rect{};       // whole blocks read since the last invalidation (empty: none)
    // The area does not fit the buffer width, so blocks repeat: validity is kept per texture
    // block (row x 128 + column) instead of per memory block.
    uint8_t repeating = 0;
    // A page list refused the texture: its validity cannot be kept, so every update reads again.
    uint8_t untracked = 0;
    uint8_t oom_reported = 0;
    const GSTexturePageBlocks* p2t = nullptr;  // per page, the words and masks of a repeating texture
    uint32_t valid[512];
    uint16_t erase_it[512] = {};  // the texture's slot in each page's list (0: not listed)
    uint64_t shared_row;     // the formats that share no channel with TEX0.PSM

  private:
    void Bind(uint32_t tw0, const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA);
    size_t BufferBytes() const;
  };

  // The row exponent of a texture looked up with tw0 (0: the texture's own width, at least 8
  // texels, or 32 index bytes): never narrower than the texture.
  static uint32_t RowExponent(uint32_t tw0, const GIFRegTEX0& TEX0);

  explicit GSTextureCacheSW(GSLocalMemory& mem);
  // Deletes every texture.
  virtual ~GSTextureCacheSW();
  GSTextureCacheSW(const GSTextureCacheSW&) = delete;
  GSTextureCacheSW& operator=(const GSTextureCacheSW&) = delete;

  // The texture of TEX0 (and of TEXA where alpha expansion matters; of row exponent tw0 unless
  // it is 0), made when there is none.
  Texture* Lookup(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, uint32_t tw0 = 0);
  // Local memory of these pages was written in format psm.
  void InvalidatePages(const GSPageCoverage& pages, uint32_t psm);
  // Once per vsync: textures not looked up for more than 10 vsyncs are deleted.
  void IncAge();
  void RemoveAll();

  std::unordered_set<Texture*> textures;
  FastList<Texture*> page_lists[512];

private:
  void Unlist(Texture* t);

  GSLocalMemory* mem;
};

} // namespace VEMUX_ISA
