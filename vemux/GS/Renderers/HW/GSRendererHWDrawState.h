// The decisions one hardware draw takes and hands from phase to phase; lives for one draw.
#pragma once

#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/GSRegisters.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <cstdint>
#include <optional>

struct GSHWDrawState
{
  using Source = GSTextureCache::Source;
  using Target = GSTextureCache::Target;

  // Write masks the draw really uses.
  uint32_t frame_mask = 0;
  uint32_t depth_mask = 0;
  bool skip_color_target = false;
  bool skip_depth_target = false;
  bool ztest_trivial = false;
  // 0 no constant clear, 1 a clear replacing whole pixels, 2 one keeping some bits.
  int32_t clear_kind = 0;
  // PRIM.TME was set on a sprite draw when the draw started, before any rewrite.
  bool textured_sprite_at_start = false;

  // What must survive in the buffers.
  bool keep_old = true;
  bool preserve_depth = true;
  bool preserve_rgb = false;
  bool preserve_alpha = false;
  bool frame_needed = false;
  bool tex_in_frame = false;
  bool preload = false;
  // The draw builds a palette that a later CLUT load reads.
  bool palette_draw = false;

  // Scale and native-scale decisions.
  GSSize target_size{};
  float scale = 1.0f;
  int32_t native_answer = -1;
  bool native_copy = false;
  bool tall_draw = false;
  bool possible_shuffle = false;
  // The draw may shuffle 16-bit pixels of 32-bit data.
  bool possible16 = false;

  Source* src = nullptr;
  Target* rt = nullptr;
  Target* ds = nullptr;
  // The layouts the targets were looked up with: base block, width and format.
  GIFRegTEX0 frame_lookup{};
  GIFRegTEX0 depth_lookup{};
  GSRect frame_lookup_rect{};
  // The draw rectangle before the draw was moved into a target, and how far it moved.
  GSRect rect_before_move{};
  int32_t moved_cols = 0;
  int32_t moved_rows = 0;
  // Base blocks of the targets whose content was copied into the grown frame or depth target;
  // they are dropped once the draw is done.
  std::optional<uint32_t> enclosing_frame_base;
  std::optional<uint32_t> enclosing_depth_base;
  // The draw found no device draw necessary after settling its targets (a device clear did it).
  bool no_device_draw = false;
  // The draw gives up after its targets were settled (a copy it samples could not be had): it
  // ends as one without a source.
  bool abort = false;
};

// ALPHA selector values: A, B and D pick 0 Cs, 1 Cd, 2 zero; C picks 0 As, 1 Ad, 2 FIX.
namespace GSBlendSel
{
constexpr uint32_t Cs = 0, Cd = 1, Zero = 2;
constexpr uint32_t As = 0, Ad = 1, Fix = 2, Reserved = 3;
} // namespace GSBlendSel

// The blend result is the constant zero: (0 - 0) x C + 0, or (A - B) x 0 + 0.
inline bool GSBlendIsConstantZero(const GIFRegALPHA& a)
{
  using namespace GSBlendSel;
  return (a.A == Zero && a.B == Zero && a.D == Zero) || (a.C == Fix && a.FIX == 0 && a.D == Zero);
}

// The largest depth value a ZBUF format holds: 0xFFFFFFFF, 0xFFFFFF or 0xFFFF.
inline uint32_t GSLargestDepth(uint32_t psm)
{
  return 0xFFFFFFFFu >> (8 * g_gs_format_table[psm].fmt);
}

// The draw may write depth: the test runs, depth is not masked, and no pixel is sure to fail an
// alpha test that would keep its depth.
inline bool GSDepthIsWritten(const GIFRegTEST& test, const GIFRegZBUF& zbuf)
{
  return test.ZTE && !zbuf.ZMSK && test.ZTST != GSTestCode::ZtstNever &&
         !(test.ATE && test.ATST == GSTestCode::AtstNever && test.AFAIL != GSTestCode::AfailZbOnly);
}

// A channel-shuffle FBMSK in the layout of the 16-bit pixels it writes, in both halves.
inline uint32_t GSMaskIn16BitLayout(uint32_t mask)
{
  const uint32_t m16 =
    ((mask >> 16) & 0x8000) | ((mask >> 9) & 0x7C00) | ((mask >> 6) & 0x03E0) | ((mask >> 3) & 0x001F);
  return m16 | m16 << 16;
}

// The pixel offset (x, y) of page `p` of a buffer `bw` pages wide (at least 1) in format `psm`.
inline GSRect GSPageOffsetPixels(int32_t p, uint32_t bw, uint32_t psm)
{
  const GSFormatInfo& f = g_gs_format_table[psm];
  const int32_t w = bw > 1 ? static_cast<int32_t>(bw) : 1;
  const int32_t x = (p % w) * static_cast<int32_t>(f.page_size.x), y = (p / w) * static_cast<int32_t>(f.page_size.y);
  return {x, y, x, y};
}
