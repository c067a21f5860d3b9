#include "vemux/GS/GSDisplayCircuits.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSRectMath.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct ModeRow
{
  int32_t divider;  // video clock units per pixel
  int32_t width, height, start_x, start_y;                          // standard area
  int32_t overscan_width, overscan_height, overscan_x, overscan_y;  // "pcrtc_overscan" area
};

// NTSC, PAL, VESA, 480p, 720p, 1080i. Start x is in video clock units, start y in lines.
constexpr ModeRow kModes[6] = {
  {4, 640, 224, 642, 25, 711, 240, 498, 17},
  {4, 640, 256, 676, 36, 711, 288, 532, 21},
  {2, 640, 480, 276, 34, 640, 480, 276, 34},
  {2, 720, 480, 232, 35, 720, 480, 232, 35},
  {1, 1280, 720, 302, 24, 1280, 720, 302, 24},
  {1, 1920, 540, 238, 40, 1920, 540, 238, 40},
};

struct Area
{
  int32_t width, height, start_x, start_y;
};

// An unknown mode reads the NTSC row instead of running off the table.
const ModeRow& Row(int32_t mode)
{
  return kModes[mode >= 0 && mode < 6 ? mode : 0];
}

Area ModeArea(int32_t mode)
{
  const ModeRow& r = Row(mode);
  if (g_gs_active_options.pcrtc_overscan)
    return {r.overscan_width, r.overscan_height, r.overscan_x, r.overscan_y};
  return {r.width, r.height, r.start_x, r.start_y};
}

bool FieldMode(int32_t mode)
{
  return mode == 0 || mode == 1 || mode == 5;  // NTSC, PAL, 1080i
}

void Move(GSRect& r, int32_t x, int32_t y)
{
  r.left += x;
  r.right += x;
  r.top += y;
  r.bottom += y;
}

bool Antiblur(bool scanmask_active)
{
  return g_gs_active_options.pcrtc_antiblur && !scanmask_active;
}

} // namespace

void GSDisplayCircuits::SetVideoMode(GSDisplayMode display_mode)
{
  mode = static_cast<int32_t>(display_mode) - 1;
}

void GSDisplayCircuits::SetEnables(uint64_t pmode, uint64_t smode2, bool alternate)
{
  circuit[0].enabled = pmode & 1;
  circuit[1].enabled = (pmode >> 1) & 1;
  interlaced = (smode2 & 1) && FieldMode(mode);
  ffmd = (smode2 >> 1) & 1;
  fields_alternate = alternate && FieldMode(mode);
}

void GSDisplayCircuits::SetCircuitRegisters(int index, uint64_t display_value, uint64_t dispfb_value)
{
  GSDisplayCircuit& c = circuit[index];
  GSRegDISPLAY display{.U64 = display_value};
  GSRegDISPFB dispfb{.U64 = dispfb_value};

  c.previous_dispfb[0] = c.fbp | c.fbw << 9 | c.psm << 15;
  c.previous_dispfb[1] = c.dbx | c.dby << 11;
  c.fbp = static_cast<uint32_t>(dispfb.FBP);
  c.fbw = static_cast<uint32_t>(dispfb.FBW);
  c.psm = static_cast<uint32_t>(dispfb.PSM);
  c.dbx = static_cast<uint32_t>(dispfb.DBX);
  c.dby = static_cast<uint32_t>(dispfb.DBY);

  if (display.MAGH == 0 && display.DW == 0 && display.DH == 0 && dispfb.FBW == 0)
  {
    c.enabled = 0;
    return;
  }

  const int32_t magh = static_cast<int32_t>(display.MAGH) + 1, magv = static_cast<int32_t>(display.MAGV) + 1;
  c.magnification[0] = magh;
  c.magnification[1] = magv;
  const int32_t w = static_cast<int32_t>(display.DW) + 1, h = static_cast<int32_t>(display.DH) + 1;

  const int32_t read_width = w / magh;
  int32_t read_height = h / magv;
  if (ffmd && interlaced)
    read_height = (read_height + 1) / 2;
  c.read_rect = {0, 0, read_width, read_height};

  const int32_t divider = Row(mode).divider;
  int32_t output_width = std::min(w / divider, read_width), output_height = read_height;
  if (g_gs_active_options.pcrtc_offsets)
  {
    output_width = w / divider;
    output_height = h;
  }
  if (!interlaced && fields_alternate && g_gs_active_options.deinterlace_mode != GSInterlaceMode::Off)
    output_height *= 2;
  c.output_rect = {0, 0, output_width, output_height};

  c.previous_position[0] = c.dx;
  c.previous_position[1] = c.dy;
  c.dx = static_cast<int32_t>(display.DX);
  c.dy = static_cast<int32_t>(display.DY);
  c.previous_offset[0] = c.framebuffer_offset[0];
  c.previous_offset[1] = c.framebuffer_offset[1];
  c.framebuffer_offset[0] = static_cast<int32_t>(c.dbx);
  c.framebuffer_offset[1] = static_cast<int32_t>(c.dby);
}

void GSDisplayCircuits::CheckSameSource()
{
  const GSDisplayCircuit &a = circuit[0], &b = circuit[1];
  same_source = b.enabled && a.enabled == b.enabled && a.fbp == b.fbp && a.fbw == b.fbw &&
                GSInfo::FormatsCompatible(a.psm, b.psm);
}

bool GSDisplayCircuits::SharesSource() const
{
  return same_source != 0;
}

bool GSDisplayCircuits::FramebufferWraps() const
{
  const GSRect &a = circuit[0].read_rect, &b = circuit[1].read_rect;
  return std::max(a.right, b.right) > 2047 || std::max(a.bottom, b.bottom) > 2047;
}

GSDisplaySize GSDisplayCircuits::OutputResolution() const
{
  const Area area = ModeArea(mode);
  const bool deinterlace_off = g_gs_active_options.deinterlace_mode == GSInterlaceMode::Off;
  int32_t width = area.width, height = area.height;
  if (interlaced || (fields_alternate && !deinterlace_off) || deinterlace_off)
    height *= 2;
  if (g_gs_active_options.pcrtc_offsets)
    return {width, height};

  GSRect r;
  if (circuit[0].enabled && circuit[1].enabled)
    r = GSRectUnion(circuit[0].output_rect, circuit[1].output_rect);
  else if (circuit[0].enabled)
    r = circuit[0].output_rect;
  else
    r = circuit[1].output_rect;
  return {std::min(r.right - r.left, width), std::min(r.bottom - r.top, height)};
}

GSRect GSDisplayCircuits::DisplayRect(int index) const
{
  if (index >= 0)
    return circuit[index].read_rect;
  return GSRectUnion(circuit[0].read_rect, circuit[1].read_rect);
}

uint16_t GSDisplayCircuits::SourceBitsPerPixel() const
{
  if (circuit[0].enabled)
    return g_gs_format_table[circuit[0].psm & 63].bpp;
  if (circuit[1].enabled)
    return g_gs_format_table[circuit[1].psm & 63].bpp;
  return 32;
}

GSDisplaySize GSDisplayCircuits::FramebufferRect(int index) const
{
  const bool field_frames = interlaced && ffmd;
  const int32_t lines = field_frames ? ModeArea(mode).height : ModeArea(mode).height << 1;
  auto field_top = [&](int32_t top) { return field_frames ? (top - 1) / 2 : top; };

  if (index >= 0)
  {
    const GSDisplayCircuit& c = circuit[index];
    const GSRect& r = c.read_rect;
    const int32_t m = std::max(1, c.magnification[1]);
    const int32_t t = field_top(c.output_rect.top);
    const int32_t width = r.right - (r.right > 2047 ? r.left : 0);
    const int32_t height = std::min((r.top + lines) / m - t, r.bottom - (r.bottom > 2047 ? r.top : 0));
    return {width, height};
  }

  const GSDisplayCircuit &a = circuit[0], &b = circuit[1];
  GSRect u = GSRectUnion(a.read_rect, b.read_rect);
  const bool hardware = GSRendererIsHardware();
  if (u.right > 2047)
  {
    u.right -= hardware ? 2048 : std::max(a.read_rect.left, b.read_rect.left);
    u.left = 0;
  }
  if (u.bottom > 2047)
  {
    u.bottom -= hardware ? 2048 : std::max(a.read_rect.top, b.read_rect.top);
    u.top = 0;
  }
  if (hardware)
  {
    u.right += std::max(a.framebuffer_offset[0], b.framebuffer_offset[0]);
    u.bottom += std::max(a.framebuffer_offset[1], b.framebuffer_offset[1]);
  }
  const int32_t m = std::max(1, std::min(a.magnification[1], b.magnification[1]));
  const int32_t t = field_top(std::min(a.output_rect.top, b.output_rect.top));
  return {u.right, std::min((u.top + lines) / m - t, u.bottom)};
}

void GSDisplayCircuits::ComputeFramebufferOffsets(bool scanmask_active, uint64_t dispfb1, uint64_t dispfb2)
{
  for (GSDisplayCircuit& c : circuit)
  {
    if (c.framebuffer_offset[0] + (c.output_rect.right - c.output_rect.left) > 0x800)
      c.framebuffer_offset[0] -= 0x800;
    if (c.framebuffer_offset[1] + (c.output_rect.bottom - c.output_rect.top) > 0x800)
      c.framebuffer_offset[1] -= 0x800;
  }

  GSDisplayCircuit &a = circuit[0], &b = circuit[1];
  const bool align = Antiblur(scanmask_active) && same_source;
  // Circuits that read the same buffer one column apart show a blurred picture when merged.
  if (align && std::abs(a.framebuffer_offset[0] - b.framebuffer_offset[0]) == 1 &&
      a.output_rect.left == b.output_rect.left)
  {
    a.framebuffer_offset[0] = b.framebuffer_offset[0] = std::min(a.framebuffer_offset[0], b.framebuffer_offset[0]);
  }

  for (GSDisplayCircuit& c : circuit)
    Move(c.read_rect, c.framebuffer_offset[0], c.framebuffer_offset[1]);

  if (!align || std::abs(a.framebuffer_offset[1] - b.framebuffer_offset[1]) > 1)
    return;

  const bool a_moved = GSRegDISPFB{.U64 = dispfb1}.DBY != (a.previous_dispfb[1] >> 11);
  const bool b_moved = GSRegDISPFB{.U64 = dispfb2}.DBY != (b.previous_dispfb[1] >> 11);
  int chosen;
  if (a_moved != b_moved)
    chosen = a_moved ? 0 : 1;
  else
    chosen = b.read_rect.top >= a.read_rect.top ? 1 : 0;
  GSRect& r = circuit[chosen].read_rect;
  const GSRect& other = circuit[1 - chosen].read_rect;
  const int32_t diff = other.top - r.top;
  if (std::abs(diff) <= 4)
  {
    r.top += diff;
    r.bottom += diff;
  }
}

void GSDisplayCircuits::StripFramebufferOffset(int index)
{
  const int first = index < 0 ? 0 : index, last = index < 0 ? 1 : index;
  if (!GSRendererIsHardware())
  {
    const GSExtent page = g_gs_format_table[circuit[last].psm & 63].page_size;
    int32_t x = circuit[first].read_rect.left, y = circuit[first].read_rect.top;
    if (index < 0)
    {
      x = std::min(x, circuit[1].read_rect.left);
      y = std::min(y, circuit[1].read_rect.top);
    }
    const int32_t pw = static_cast<int32_t>(page.x), ph = static_cast<int32_t>(page.y);
    const int32_t dx = (x / pw) * pw, dy = (y / ph) * ph;
    for (int i = first; i <= last; i++)
      Move(circuit[i].read_rect, -dx, -dy);
    return;
  }

  for (int i = first; i <= last; i++)
  {
    GSRect& r = circuit[i].read_rect;
    GSRect& out = circuit[i].output_rect;
    if (r.right > 2047)
    {
      Move(out, 0x800 - r.left, 0);
      r.right -= 0x800;
      r.left = 0;
    }
    if (r.bottom > 2047)
    {
      Move(out, 0, 0x800 - r.top);
      r.bottom -= 0x800;
      r.top = 0;
    }
  }
}

void GSDisplayCircuits::ComputeDisplayOffsets(bool scanmask_active)
{
  GSDisplayCircuit &a = circuit[0], &b = circuit[1];
  if (!a.enabled && !b.enabled)
    return;

  const Area area = ModeArea(mode);
  const int32_t divider = Row(mode).divider;
  const int32_t sx = area.start_x, sy = area.start_y << interlaced;
  const bool antiblur = Antiblur(scanmask_active);

  int32_t dy[2] = {a.dy, b.dy};
  int ref_x, ref_y;
  if (a.enabled && b.enabled)
  {
    ref_x = std::abs(a.dx - sx) < std::abs(b.dx - sx) ? 0 : 1;
    ref_y = std::abs(a.dy - sy) < std::abs(b.dy - sy) ? 0 : 1;
    if (antiblur && std::abs(dy[0] - dy[1]) <= 3)
      dy[0] = dy[1] = std::min(dy[0], dy[1]);
  }
  else
  {
    ref_x = ref_y = a.enabled ? 0 : 1;
  }
  const bool both = a.enabled && b.enabled;

  if (g_gs_active_options.pcrtc_offsets)
  {
    for (int i = 0; i < 2; i++)
      Move(circuit[i].output_rect, (circuit[i].dx - sx) / divider, dy[i] - sy);
    if (!both || !g_gs_active_options.pcrtc_antiblur)
      return;
    GSRect& xr = circuit[1 - ref_x].output_rect;
    const int32_t ddx = xr.left - circuit[ref_x].output_rect.left;
    if (ddx >= 1 && ddx <= 3)
    {
      xr.left -= ddx;
      xr.right -= ddx;
    }
    GSRect& yr = circuit[1 - ref_y].output_rect;
    const int32_t ddy = yr.top - circuit[ref_y].output_rect.top;
    if (ddy >= 1 && ddy <= 3)
    {
      yr.top -= ddy;
      yr.bottom -= ddy;
    }
    return;
  }

  // The picture starts on an odd line: keep the field parity of small offsets.
  int32_t parity[2] = {0, 0};
  for (int i = 0; i < 2; i++)
  {
    if (!circuit[i].enabled)
      continue;
    const int32_t c = dy[i] - sy;
    if (c < 5)
    {
      parity[i] = c % 2;
      Move(circuit[i].output_rect, 0, parity[i]);
    }
  }
  if (both)
  {
    const int nx = 1 - ref_x, ny = 1 - ref_y;
    const int32_t shift_x = (circuit[nx].dx - circuit[ref_x].dx) / divider;
    if (!(shift_x <= 3 && antiblur))
      Move(circuit[nx].output_rect, shift_x, 0);
    const int32_t shift_y = dy[ny] - dy[ref_y] - parity[ny];
    if (!(shift_y <= 3 && antiblur))
      Move(circuit[ny].output_rect, 0, shift_y);
  }
  const int32_t r = dy[ref_y] - sy;
  if (r < 5 && r != 0)
  {
    for (int i = 0; i < 2; i++)
      Move(circuit[i].output_rect, 0, r - parity[i]);
  }
}
