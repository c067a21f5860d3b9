#pragma once

#include "vemux/GS/GSRegisters.h"

#include <cstdint>

class GSLocalMemory;
class GSTexture;
class GSClut;

// What the palette-texture path (GPU-target CLUT) asks of the active renderer and device. The
// renderer that keeps palettes on the GPU sets one on the CLUT and unsets it before it goes.
class GSClutTextureHost
{
public:
  virtual ~GSClutTextureHost() = default;
  // A render target that holds the palette area of w x h pixels at (x, y) of the buffer (cbp,
  // width bw in units of 64 pixels, cpsm); it may adjust the position, the scale and the size.
  // Null when no target holds it.
  virtual GSTexture* LookupDisplayTarget(uint32_t cbp, uint32_t cpsm, uint32_t bw, int& x, int& y, float& scale,
                                         int& w, int& h) = 0;
  // A texture of texels x 1 for a palette; null on failure.
  virtual GSTexture* CreatePaletteTexture(uint32_t texels) = 0;
  // Fills count palette entries from offset on out of the source target at (x, y).
  virtual void LoadPaletteTexture(GSTexture* source, float scale, int x, int y, GSTexture* palette, uint32_t offset,
                                  uint32_t count) = 0;
  virtual void DestroyTexture(GSTexture* texture) = 0;
};

// Loads the CLUT buffer for one combination of CSM, CPSM and PSM.
using GSClutLoader = void (*)(GSClut& clut, const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut);

// The CLUT unit of the local memory: the 1 KiB palette buffer that TEX0 writes load from local
// memory, and the palettes expanded from it. Storage layout (8 KiB): the CLUT buffer of 512
// 16-bit entries at 0 (a 32-bit entry at position p keeps its high half at p + 256), run-off of
// loads past entry 511 up to 2 KiB, palette32 (256 RGBA8 colours) at 2 KiB and palette64 (pairs
// of colours for 4-bit texels) at 4 KiB. GS owner thread only.
class GSClut
{
public:
  explicit GSClut(GSLocalMemory* memory);
  ~GSClut();
  GSClut(const GSClut&) = delete;
  GSClut& operator=(const GSClut&) = delete;

  // The CLD decision alone; CBP0 and CBP1 change only when update is true.
  bool NeedsLoadForTex0(const GIFRegTEX0& tex0, bool update);
  // The CLD decision followed by the up-to-date test: true when the caller must load.
  bool CheckLoadRequest(const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut);
  void SetLastLoadTex0(const GIFRegTEX0& tex0);

  // Bit 0: local memory under the CLUT was written by a transfer; bit 1: by a draw.
  uint8_t DirtyFlags() const { return dirty; }
  void DowngradeDrawDirty();
  uint32_t LoadedCbp() const;
  uint32_t LoadedCpsm() const;
  // Marks the CLUT dirty when the block range [start, end] (which may wrap past the end of
  // memory) touches its four blocks; answers whether it is dirty afterwards.
  bool MarkDirtyIfRangeOverlaps(uint32_t start, uint32_t end, bool by_draw);

  void LoadFromMemory(const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut);
  // Brings palette32 (and palette64 for 4-bit formats) up to date for the texture, and the
  // palette texture when the GPU-target CLUT option is on.
  void ExpandToRgba32(const GIFRegTEX0& tex0, const GIFRegTEXA& texa);
  void AlphaRange(uint32_t& alpha_min, uint32_t& alpha_max);
  void ClearAll();

  // Setting another host (or null) first releases the palette textures through the old one.
  void SetTextureHost(GSClutTextureHost* host);
  // Gives the palette textures back to the host; the next expansion makes and fills them anew.
  void ReleasePaletteTextures();
  // The texture that holds the palette of the current draw, or null.
  GSTexture* CurrentPaletteTexture() const { return current_palette_texture; }
  // A draw wrote the render target `texture` and stamped it `stamp`: when the palette texture was
  // filled from that target before the stamp, it is filled again at the next expansion.
  void NoteTargetDrawn(const GSTexture* texture, uint64_t stamp);

  GSLocalMemory* memory;
  uint8_t* storage = nullptr;
  uint32_t* palette32 = nullptr;
  uint64_t* palette64 = nullptr;

private:
  uint16_t* Entries() const { return reinterpret_cast<uint16_t*>(storage); }
  bool LoadIsStale(const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut);
  void ExpandPalettes(const GIFRegTEX0& tex0, const GIFRegTEXA& texa);
  void RebuildPalette64();
  void UpdatePaletteTexture(const GIFRegTEX0& tex0);

  static void Load32Csm1x16(GSClut& clut, const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut);
  static void Load32Csm1x256(GSClut& clut, const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut);
  static void Load16Csm1x16(GSClut& clut, const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut);
  static void Load16Csm1x256(GSClut& clut, const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut);
  template <uint32_t Cpsm, uint32_t Count>
  static void LoadCsm2(GSClut& clut, const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut);
  static void LoadNothing(GSClut& clut, const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut);

  uint32_t cbp0 = 0, cbp1 = 0;
  GIFRegTEX0 loaded_tex0{};
  GIFRegTEXCLUT loaded_texclut{};
  uint8_t dirty = 1;
  GIFRegTEX0 requested_tex0{};
  GIFRegTEX0 expanded_tex0{};
  GIFRegTEXA expanded_texa{};
  uint8_t needs_expansion = 1;
  uint8_t alpha_range_stale = 0;
  uint32_t alpha_min = 0, alpha_max = 0;

  GSClutTextureHost* texture_host = nullptr;
  GSTexture* palette_textures[2] = {};
  GSTexture* current_palette_texture = nullptr;
  GSTexture* last_source = nullptr;
  int last_source_x = 0, last_source_y = 0;
  uint8_t palette_upload_needed = 1;
  // The newest draw stamp of the palette's source target that made the palette texture stale.
  uint64_t palette_source_stamp = 0;

  GSClutLoader loaders[2][16][64];
};
