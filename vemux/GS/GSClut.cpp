#include "vemux/GS/GSClut.h"

#include "common/Assertions.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSLocalMemoryOptions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSSwizzleTables.h"

#include <smmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kStorageSize = 8192;
constexpr uint32_t kHighHalf = 256;

// TEX0 bits 37-60: CBP, CPSM, CSM and CSA, the fields that name what the CLUT holds.
constexpr uint64_t kClutFields = ((uint64_t{1} << 24) - 1) << 37;

uint32_t PaletteSize(uint32_t psm)
{
  return g_gs_format_table[psm & 63].pal;
}

bool IsFourBit(uint32_t psm)
{
  return psm == GSPsm::P_4 || psm == GSPsm::P_4HL || psm == GSPsm::P_4HH;
}

bool IsEightBit(uint32_t psm)
{
  return psm == GSPsm::P_8 || psm == GSPsm::P_8H;
}

bool Is16BitClut(uint32_t cpsm)
{
  return cpsm == GSPsm::C_16 || cpsm == GSPsm::C_16S;
}

const uint8_t* Block(const GSLocalMemory& mem, uint32_t block)
{
  return mem.storage + (block & 0x3FFF) * 256;
}

uint32_t Word(const uint8_t* block, uint32_t element)
{
  uint32_t w;
  std::memcpy(&w, block + element * 4, 4);
  return w;
}

uint16_t Halfword(const uint8_t* block, uint32_t element)
{
  uint16_t h;
  std::memcpy(&h, block + element * 2, 2);
  return h;
}

// A 256-entry CLUT image is 16 x 16 pixels; entry e is the pixel whose index y * 16 + x is e
// with bits 3 and 4 swapped.
uint32_t PixelOfEntry(uint32_t e)
{
  return (e & ~0x18u) | (e & 8) << 1 | (e & 16) >> 1;
}

// Four entries of a 32-bit CLUT from position p: the low halves at p, the high halves 256 on.
__m128i Entries32(const uint16_t* entries, uint32_t p, bool high)
{
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + p + kHighHalf));
  return high ? _mm_unpackhi_epi16(lo, hi) : _mm_unpacklo_epi16(lo, hi);
}

void Expand32(const uint16_t* entries, uint32_t p, uint32_t* out, uint32_t count)
{
  for (uint32_t i = 0; i < count; i += 8)
  {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Entries32(entries, p + i, false));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), Entries32(entries, p + i, true));
  }
}

// Four 16-bit colours widened to RGBA8: five bits per channel shifted up by three, alpha TA1 when
// bit 15 is set, else 0 when AEM is set and the colour is 0, else TA0.
__m128i Rgba16(__m128i c, const GIFRegTEXA& texa)
{
  const __m128i five = _mm_set1_epi32(0x1F);
  const __m128i r = _mm_slli_epi32(_mm_and_si128(c, five), 3);
  const __m128i g = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(c, 5), five), 11);
  const __m128i b = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(c, 10), five), 19);
  const __m128i top = _mm_cmpeq_epi32(_mm_and_si128(c, _mm_set1_epi32(0x8000)), _mm_set1_epi32(0x8000));
  __m128i alpha = _mm_blendv_epi8(_mm_set1_epi32(static_cast<int>(texa.TA0 << 24)),
                                  _mm_set1_epi32(static_cast<int>(texa.TA1 << 24)), top);
  if (texa.AEM)
    alpha = _mm_andnot_si128(_mm_cmpeq_epi32(c, _mm_setzero_si128()), alpha);
  return _mm_or_si128(_mm_or_si128(r, g), _mm_or_si128(b, alpha));
}

void Expand16(const uint16_t* entries, uint32_t p, uint32_t* out, uint32_t count, const GIFRegTEXA& texa)
{
  for (uint32_t i = 0; i < count; i += 8)
  {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Rgba16(_mm_cvtepu16_epi32(c), texa));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), Rgba16(_mm_cvtepu16_epi32(_mm_srli_si128(c, 8)), texa));
  }
}

} // namespace

GSClut::GSClut(GSLocalMemory* owner)
  : memory(owner)
{
  storage = static_cast<uint8_t*>(std::aligned_alloc(32, kStorageSize));
  if (!storage)
  {
    ReportAssertionFailure("\\vemux\\vemux\\GS\\GSClut", 20, "GSClut::GSClut", "Failed to allocate CLUT storage.");
    return;
  }
  std::memset(storage, 0, kStorageSize);
  palette32 = reinterpret_cast<uint32_t*>(storage + 2048);
  palette64 = reinterpret_cast<uint64_t*>(storage + 4096);

  for (auto& by_cpsm : loaders)
    for (auto& by_psm : by_cpsm)
      for (GSClutLoader& loader : by_psm)
        loader = LoadNothing;
  // CSM1 selects by the low three bits of the PSM, CSM2 only the five indexed formats.
  for (uint32_t psm = 0; psm < 64; psm++)
  {
    if ((psm & 7) != 3 && (psm & 7) != 4)
      continue;
    const bool eight = (psm & 7) == 3;
    loaders[0][GSPsm::C_32][psm] = loaders[0][GSPsm::C_24][psm] = eight ? Load32Csm1x256 : Load32Csm1x16;
    loaders[0][GSPsm::C_16][psm] = loaders[0][GSPsm::C_16S][psm] = eight ? Load16Csm1x256 : Load16Csm1x16;
  }
  for (uint32_t psm : {GSPsm::P_8, GSPsm::P_8H})
  {
    loaders[1][GSPsm::C_32][psm] = loaders[1][GSPsm::C_24][psm] = LoadCsm2<GSPsm::C_32, 256>;
    loaders[1][GSPsm::C_16][psm] = LoadCsm2<GSPsm::C_16, 256>;
    loaders[1][GSPsm::C_16S][psm] = LoadCsm2<GSPsm::C_16S, 256>;
  }
  for (uint32_t psm : {GSPsm::P_4, GSPsm::P_4HL, GSPsm::P_4HH})
  {
    loaders[1][GSPsm::C_32][psm] = loaders[1][GSPsm::C_24][psm] = LoadCsm2<GSPsm::C_32, 16>;
    loaders[1][GSPsm::C_16][psm] = LoadCsm2<GSPsm::C_16, 16>;
    loaders[1][GSPsm::C_16S][psm] = LoadCsm2<GSPsm::C_16S, 16>;
  }
}

GSClut::~GSClut()
{
  ReleasePaletteTextures();
  std::free(storage);
}

bool GSClut::NeedsLoadForTex0(const GIFRegTEX0& tex0, bool update)
{
  if ((tex0.PSM & 7) < 3)
    return false;
  const uint32_t cbp = tex0.CBP;
  switch (tex0.CLD)
  {
    case 1: return true;
    case 2:
      if (update)
        cbp0 = cbp;
      return true;
    case 3:
      if (update)
        cbp1 = cbp;
      return true;
    case 4:
      if (cbp0 == cbp)
        return false;
      if (update)
        cbp0 = cbp;
      return true;
    case 5:
      if (cbp1 == cbp)
        return false;
      if (update)
        cbp1 = cbp;
      return true;
    default: return false;
  }
}

bool GSClut::CheckLoadRequest(const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut)
{
  return NeedsLoadForTex0(tex0, true) && LoadIsStale(tex0, texclut);
}

// A load is needed unless the CLUT already holds what the TEX0 names and nothing wrote under it;
// a request found up to date becomes the loaded one.
bool GSClut::LoadIsStale(const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut)
{
  const bool stale = ((tex0.U64 ^ loaded_tex0.U64) & kClutFields) != 0 ||
                     PaletteSize(tex0.PSM) != PaletteSize(loaded_tex0.PSM) || dirty != 0 ||
                     (tex0.CSM && static_cast<uint32_t>(texclut.U64) != static_cast<uint32_t>(loaded_texclut.U64));
  if (!stale)
  {
    loaded_tex0 = tex0;
    loaded_texclut = texclut;
  }
  return stale;
}

void GSClut::SetLastLoadTex0(const GIFRegTEX0& tex0)
{
  requested_tex0 = tex0;
}

void GSClut::DowngradeDrawDirty()
{
  if (dirty & 2)
    dirty = 1;
}

uint32_t GSClut::LoadedCbp() const
{
  return loaded_tex0.CBP;
}

uint32_t GSClut::LoadedCpsm() const
{
  return loaded_tex0.CPSM;
}

bool GSClut::MarkDirtyIfRangeOverlaps(uint32_t start, uint32_t end, bool by_draw)
{
  if (dirty & 2)
    return true;
  // A range that wraps past the end of memory is compared unwrapped; the CLUT's blocks are also
  // compared one memory size up and down, so that a CLUT in the wrapped low part of the range,
  // or one that wraps itself, is seen.
  if ((end & ~31u) < (start & ~31u))
    end += 0x4000;
  const int64_t c = requested_tex0.CBP;
  bool touches = false;
  for (int64_t shift : {-0x4000, 0, 0x4000})
    touches |= c + shift + 3 >= int64_t{start} && int64_t{end} >= c + shift;
  if (!touches)
    return dirty != 0;
  dirty |= by_draw ? 2 : 1;
  return true;
}

void GSClut::LoadFromMemory(const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut)
{
  loaded_tex0 = tex0;
  loaded_texclut = texclut;
  needs_expansion = 1;
  dirty = 0;
  loaders[tex0.CSM][tex0.CPSM][tex0.PSM](*this, tex0, texclut);
}

void GSClut::LoadNothing(GSClut&, const GIFRegTEX0&, const GIFRegTEXCLUT&)
{
}

// CSM1 with 16 entries: the 8 x 2 pixels at the top left of block CBP, entry k at (k & 7, k >> 3).
void GSClut::Load32Csm1x16(GSClut& clut, const GIFRegTEX0& tex0, const GIFRegTEXCLUT&)
{
  const uint8_t* block = Block(*clut.memory, tex0.CBP);
  uint16_t* entries = clut.Entries();
  for (uint32_t k = 0; k < 16; k++)
  {
    const uint32_t word = Word(block, g_gs_swizzle_tables.element32[k >> 3][k & 7]);
    const uint32_t p = (tex0.CSA & 15) * 16 + k;
    entries[p] = static_cast<uint16_t>(word);
    entries[p + kHighHalf] = static_cast<uint16_t>(word >> 16);
  }
}

void GSClut::Load16Csm1x16(GSClut& clut, const GIFRegTEX0& tex0, const GIFRegTEXCLUT&)
{
  const uint8_t* block = Block(*clut.memory, tex0.CBP);
  uint16_t* entries = clut.Entries();
  for (uint32_t k = 0; k < 16; k++)
    entries[tex0.CSA * 16 + k] = Halfword(block, g_gs_swizzle_tables.element16[k >> 3][k & 7]);
}

// CSM1 with 256 32-bit entries: 2 x 2 blocks of 8 x 8. The entries go in groups of 16 and only
// the groups from CSA on are loaded, each to its own positions.
void GSClut::Load32Csm1x256(GSClut& clut, const GIFRegTEX0& tex0, const GIFRegTEXCLUT&)
{
  uint16_t* entries = clut.Entries();
  for (uint32_t e = (tex0.CSA & 15) * 16; e < 256; e++)
  {
    const uint32_t p = PixelOfEntry(e), x = p & 15, y = p >> 4;
    const uint8_t* block = Block(*clut.memory, tex0.CBP + (x >> 3) + 2 * (y >> 3));
    const uint32_t word = Word(block, g_gs_swizzle_tables.element32[y & 7][x & 7]);
    entries[e] = static_cast<uint16_t>(word);
    entries[e + kHighHalf] = static_cast<uint16_t>(word >> 16);
  }
}

// CSM1 with 256 16-bit entries: two blocks of 16 x 8, CBP above CBP + 1.
void GSClut::Load16Csm1x256(GSClut& clut, const GIFRegTEX0& tex0, const GIFRegTEXCLUT&)
{
  uint16_t* entries = clut.Entries();
  for (uint32_t e = 0; e < 256; e++)
  {
    const uint32_t p = PixelOfEntry(e), x = p & 15, y = p >> 4;
    const uint8_t* block = Block(*clut.memory, tex0.CBP + (y >> 3));
    entries[tex0.CSA * 16 + e] = Halfword(block, g_gs_swizzle_tables.element16[y & 7][x]);
  }
}

// CSM2: one row of the buffer (CBP, CBW) from (COU x 16, COV) on, in the CLUT format's layout.
template <uint32_t Cpsm, uint32_t Count>
void GSClut::LoadCsm2(GSClut& clut, const GIFRegTEX0& tex0, const GIFRegTEXCLUT& texclut)
{
  const GSReadPixelFn read_pixel = g_gs_format_table[Cpsm].read_pixel;
  const int x0 = static_cast<int>(texclut.COU * 16), y = static_cast<int>(texclut.COV);
  uint16_t* entries = clut.Entries();
  for (uint32_t i = 0; i < Count; i++)
  {
    const uint32_t v = read_pixel(*clut.memory, x0 + static_cast<int>(i), y, tex0.CBP, texclut.CBW);
    if constexpr (Cpsm == GSPsm::C_32)
    {
      const uint32_t p = (tex0.CSA & 15) * 16 + i;
      entries[p] = static_cast<uint16_t>(v);
      entries[p + kHighHalf] = static_cast<uint16_t>(v >> 16);
    }
    else
    {
      entries[tex0.CSA * 16 + i] = static_cast<uint16_t>(v);
    }
  }
}

void GSClut::ExpandToRgba32(const GIFRegTEX0& tex0, const GIFRegTEXA& texa)
{
  if (((tex0.U64 ^ expanded_tex0.U64) & kClutFields) == 0 && PaletteSize(tex0.PSM) == PaletteSize(expanded_tex0.PSM))
  {
    // The same CLUT: only a change of the TEXA fields the palette depends on expands again.
    const uint64_t texa_changed = texa.U64 ^ expanded_texa.U64;
    bool force = false;
    if (tex0.CPSM == GSPsm::C_24)
      force = (texa_changed & 0x80FF) != 0;
    else if (tex0.CPSM >= GSPsm::C_16 && (texa_changed & 0xFF000080FFull) != 0)
      needs_expansion = 1;
    if (!force && !needs_expansion)
    {
      expanded_tex0 = tex0;
      expanded_texa = texa;
      return;
    }
  }
  expanded_tex0 = tex0;
  expanded_texa = texa;
  needs_expansion = 0;
  alpha_range_stale = 1;
  ExpandPalettes(tex0, texa);
  UpdatePaletteTexture(tex0);
}

void GSClut::ExpandPalettes(const GIFRegTEX0& tex0, const GIFRegTEXA& texa)
{
  const uint16_t* entries = Entries();
  const uint32_t psm = tex0.PSM;
  if (tex0.CPSM == GSPsm::C_32 || tex0.CPSM == GSPsm::C_24)
  {
    const uint32_t base = (tex0.CSA & 15) * 16;
    if (IsFourBit(psm))
    {
      // A CSM2 texture over a CSM1 load takes its upper eight colours from 16 entries further.
      Expand32(entries, base, palette32, 8);
      Expand32(entries, tex0.CSM == 1 && loaded_tex0.CSM == 0 ? base + 16 : base + 8, palette32 + 8, 8);
      RebuildPalette64();
    }
    else if (IsEightBit(psm))
    {
      for (uint32_t g = 0; g < 16; g++)
        Expand32(entries, std::min(16 * g + base, 240u), palette32 + 16 * g, 16);
    }
  }
  else if (Is16BitClut(tex0.CPSM) && psm <= GSPsm::P_4HH)
  {
    const uint32_t base = tex0.CSA * 16;
    if (IsFourBit(psm))
    {
      Expand16(entries, base, palette32, 16, texa);
      RebuildPalette64();
    }
    else if (IsEightBit(psm))
    {
      Expand16(entries, base, palette32, 256, texa);
    }
  }
}

// One byte of a 4-bit texture holds two texels; palette64 gives both colours at once.
void GSClut::RebuildPalette64()
{
  for (uint32_t n = 0; n < 256; n++)
    palette64[n] = palette32[n & 15] | uint64_t{palette32[n >> 4]} << 32;
}

void GSClut::UpdatePaletteTexture(const GIFRegTEX0& tex0)
{
  if (g_gs_local_memory_options.gpu_target_clut_mode == 0)
  {
    current_palette_texture = nullptr;
    return;
  }
  const uint32_t n = IsFourBit(tex0.PSM) ? 16 : 256;
  int x = 0, y = 0, w = n == 16 ? 8 : 16, h = n == 16 ? 2 : 16;
  uint32_t bw = 0;
  if (tex0.CSM)
  {
    // The row that the CSM2 load reads.
    x = static_cast<int>(loaded_texclut.COU * 16);
    y = static_cast<int>(loaded_texclut.COV);
    w = static_cast<int>(n);
    h = 1;
    bw = loaded_texclut.CBW;
  }
  float scale = 1.0f;
  GSTexture* target = texture_host ? texture_host->LookupDisplayTarget(tex0.CBP, tex0.CPSM, bw, x, y, scale, w, h)
                                   : nullptr;
  if (!target)
  {
    current_palette_texture = nullptr;
    return;
  }
  bool upload = palette_upload_needed ||
                (target != current_palette_texture &&
                 (target != last_source || x != last_source_x || y != last_source_y));
  GSTexture*& palette = palette_textures[n == 256];
  if (!palette)
  {
    palette = texture_host->CreatePaletteTexture(n);
    if (!palette)
      return;
    upload = true;
  }
  if (upload)
  {
    last_source = target;
    const uint32_t offset = Is16BitClut(tex0.CPSM) ? (tex0.CSA & 15) * 16 : (tex0.CSA & 31) * 16;
    texture_host->LoadPaletteTexture(target, scale, x, y, palette, offset, n);
  }
  palette_upload_needed = 0;
  current_palette_texture = palette;
  last_source_x = x;
  last_source_y = y;
}

void GSClut::NoteTargetDrawn(const GSTexture* texture, uint64_t stamp)
{
  if (!texture || texture != last_source || palette_source_stamp >= stamp)
    return;
  palette_source_stamp = stamp;
  palette_upload_needed = 1;
}

void GSClut::AlphaRange(uint32_t& out_min, uint32_t& out_max)
{
  if (alpha_range_stale)
  {
    alpha_range_stale = 0;
    if (g_gs_format_table[expanded_tex0.CPSM].trbpp == 24 && !expanded_texa.AEM)
    {
      alpha_min = alpha_max = expanded_texa.TA0;
    }
    else
    {
      const uint32_t n = PaletteSize(expanded_tex0.PSM) == 256 ? 256 : 16;
      alpha_min = 255;
      alpha_max = 0;
      for (uint32_t i = 0; i < n; i++)
      {
        alpha_min = std::min(alpha_min, palette32[i] >> 24);
        alpha_max = std::max(alpha_max, palette32[i] >> 24);
      }
    }
  }
  out_min = alpha_min;
  out_max = alpha_max;
}

void GSClut::ClearAll()
{
  std::memset(storage, 0, kStorageSize);
  cbp0 = cbp1 = 0;
  loaded_tex0 = requested_tex0 = expanded_tex0 = GIFRegTEX0{};
  loaded_texclut = GIFRegTEXCLUT{};
  expanded_texa = GIFRegTEXA{};
  dirty = 1;
  needs_expansion = 1;
  alpha_range_stale = 0;
  alpha_min = alpha_max = 0;
}

void GSClut::SetTextureHost(GSClutTextureHost* host)
{
  if (host == texture_host)
    return;
  ReleasePaletteTextures();
  texture_host = host;
}

void GSClut::ReleasePaletteTextures()
{
  for (GSTexture*& texture : palette_textures)
  {
    if (texture && texture_host)
      texture_host->DestroyTexture(texture);
    texture = nullptr;
  }
  current_palette_texture = nullptr;
  last_source = nullptr;
  palette_upload_needed = 1;
  palette_source_stamp = 0;
}
