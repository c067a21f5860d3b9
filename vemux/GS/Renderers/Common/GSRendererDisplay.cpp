// Composition of the two display circuits and the feedback write-back into the field's output.
#include "vemux/GS/Renderers/Common/GSRenderer.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <cmath>

namespace {

uint32_t RegisterBits(uint64_t value, unsigned shift, unsigned width)
{
  return static_cast<uint32_t>((value >> shift) & ((uint64_t{1} << width) - 1));
}

bool Contains(const GSRect& outer, const GSRect& inner)
{
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

bool SameRect(const GSRect& a, const GSRect& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameRect(const GSRectF& a, const GSRectF& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

GSRectF Scaled(const GSRect& r, float scale)
{
  return {r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
}

// The feedback write-back's destination in the feedback texture: the window the write-back
// samples, in the circuit's output lines. None when FBIN names no circuit or a divisor is 0.
bool FeedbackRect(const GSPrivilegedRegs& regs, float scale, GSRectF* rect)
{
  const uint64_t extbuf = regs.EXTBUF, extdata = regs.EXTDATA;
  const uint32_t fbin = RegisterBits(extbuf, 20, 2);
  if (fbin > 1)
    return false;
  const uint64_t display = fbin == 0 ? regs.DISPLAY1 : regs.DISPLAY2;
  const int16_t magh = static_cast<int16_t>(RegisterBits(display, 23, 4));
  const int16_t magv = static_cast<int16_t>(RegisterBits(display, 27, 2));
  const int16_t smph = static_cast<int16_t>(RegisterBits(extdata, 23, 4));
  const int16_t smpv = static_cast<int16_t>(RegisterBits(extdata, 27, 2));
  const int16_t ww = static_cast<int16_t>(RegisterBits(extdata, 32, 12) + 1);
  const int16_t wh = static_cast<int16_t>(RegisterBits(extdata, 44, 11) + 1);
  const int16_t wffmd = static_cast<int16_t>(RegisterBits(extbuf, 22, 1));
  const int16_t wdy = static_cast<int16_t>(RegisterBits(extbuf, 43, 11));
  const int16_t div_x = static_cast<int16_t>(smph - magh + 1);
  const int16_t div_y = static_cast<int16_t>(smpv - magv + 1);
  if (div_x == 0 || div_y == 0)
    return false;
  const int16_t w = static_cast<int16_t>(ww / div_x);
  const int16_t h = static_cast<int16_t>(static_cast<int16_t>((2 - wffmd) * wh) / div_y - wdy);
  *rect = {0.0f, 0.0f, w * scale, h * scale};
  return true;
}

} // namespace

bool GSRenderer::ComposeDisplay(uint32_t field)
{
  GSDevice* device = g_active_gs_device;
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  const GSPrivilegedRegs& r = *regs;
  const GSDisplayCircuit* c = display.circuit;
  const uint64_t pmode = r.PMODE;
  const bool feedback = r.EXTWRITE & 1;

  if (!c[0].enabled && !c[1].enabled)
  {
    m_display_size = {0, 0};
    return false;
  }

  GSTexture* textures[3] = {};
  float scale[2] = {1.0f, 1.0f};
  int32_t y_offset[2] = {0, 0};
  if (display.SharesSource() && !display.FramebufferWraps() && !feedback)
  {
    textures[0] = textures[1] = GetDisplayTexture(-1, &scale[0], &y_offset[0]);
    scale[1] = scale[0];
    y_offset[1] = y_offset[0];
  }
  else
  {
    const uint32_t mmod = RegisterBits(pmode, 5, 1), amod = RegisterBits(pmode, 6, 1), slbg = RegisterBits(pmode, 7, 1);
    const uint32_t alp = RegisterBits(pmode, 8, 8), fbin = RegisterBits(r.EXTBUF, 20, 2);
    // Circuit 1 blended in with a fixed alpha of 0 shows nothing, unless the write-back reads it.
    const bool use1 = c[0].enabled && (!(mmod == 1 && amod == 1 && alp == 0) || (feedback && fbin == 0));
    // Circuit 2 is hidden under an opaque circuit 1 covering it, or when it is only background.
    const bool covered = use1 && Contains(c[0].output_rect, c[1].output_rect) && mmod == 1 && alp == 255;
    const bool hidden = (covered || slbg == 1) && amod == 0;
    const bool use2 = c[1].enabled && (hidden && feedback ? fbin == 1 : !hidden);
    if (use1)
      textures[0] = GetDisplayTexture(0, &scale[0], &y_offset[0]);
    if (use2)
      textures[1] = GetDisplayTexture(1, &scale[1], &y_offset[1]);
  }
  float feedback_scale = 1.0f;
  if (feedback)
    textures[2] = GetFeedbackDisplayTexture(&feedback_scale);

  const uint8_t mode_option = static_cast<uint8_t>(o.deinterlace_mode);
  if (!textures[0] && !textures[1])
  {
    m_display_size = {0, 0};
    // The adaptive deinterlacer must not mix an old field into the next picture.
    GSTexture* field_buffer = device->GetDeinterlaceTexture(2);
    if (!(mode_option >= 1 && mode_option <= 7) && field_buffer)
      device->QueueTargetClear(field_buffer, 0);
    return false;
  }

  g_gs_draw_number++;

  const bool ffmd = r.SMODE2 & 2;
  int32_t mode;
  uint32_t deinterlace_field = field;
  if (mode_option == 0)
  {
    const bool moved0 = c[0].framebuffer_offset[1] != c[0].previous_offset[1];
    const bool moved1 = c[1].framebuffer_offset[1] != c[1].previous_offset[1];
    const int32_t top_distance = c[0].output_rect.top - c[1].output_rect.top;
    if (moved0 != moved1 || ffmd || (scanmask_used && top_distance != 1 && top_distance != -1))
      mode = 3;
    else
      mode = -1;
  }
  else
  {
    mode = (static_cast<int32_t>(mode_option) - 2) >> 1;
    deinterlace_field = field ^ (mode_option & 1);
  }

  GSRectF src[3] = {};
  GSRectF dst[3] = {};
  const bool alternate = FieldsAlternate();
  for (int i = 0; i < 2; i++)
  {
    GSTexture* t = textures[i];
    if (!t || !c[i].enabled)
      continue;
    const float s = scale[i];
    dst[i] = Scaled(c[i].output_rect, s);
    const GSRect& fb = c[i].read_rect;
    const float y = static_cast<float>(y_offset[i]);
    const float tw = static_cast<float>(t->GetWidth()), th = static_cast<float>(t->GetHeight());
    src[i] = {fb.left * s / tw, (fb.top + y) * s / th, fb.right * s / tw, (fb.bottom + y) * s / th};

    // The field's lines sit one output line apart on interlaced output.
    float offset = 0.0f;
    if (alternate && mode_option != 4 && mode_option != 5 && ffmd && mode_option != 1 &&
        !o.disable_interlace_offset)
    {
      offset = s * static_cast<float>(deinterlace_field);
    }
    if (scanmask_used)
    {
      const int32_t d = c[i].output_rect.top - c[1 - i].output_rect.top;
      if (d > 0)
      {
        dst[i].top -= s * (d & 1);
        dst[i].bottom -= s * (d & 1);
        offset += static_cast<float>(d & 1);
      }
    }
    dst[i].top += offset;
    dst[i].bottom += offset;
  }
  if (textures[2] && !FeedbackRect(r, feedback_scale, &dst[2]))
    textures[2] = nullptr;

  const GSDisplaySize out = display.OutputResolution();
  const float u = GetUpscaleFactor();
  m_display_size = {static_cast<int32_t>(out.width * u), static_cast<int32_t>(out.height * u)};

  // Both circuits showing the same picture the same way are merged once.
  if (textures[0] == textures[1] && SameRect(src[0], src[1]) && SameRect(dst[0], dst[1]) &&
      SameRect(c[0].output_rect, c[1].output_rect) && SameRect(c[0].read_rect, c[1].read_rect) && !feedback &&
      !(pmode & 0x80))
  {
    textures[0] = nullptr;
  }

  const uint32_t background = RegisterBits(pmode, 8, 8) << 24 | static_cast<uint32_t>(r.BGCOLOR & 0xFFFFFF);
  device->MergeDisplayCircuits(textures, src, dst, m_display_size, pmode, r.EXTBUF, background);

  if (alternate && mode_option != 1)
  {
    const float y = mode_option == 4 || mode_option == 5 ? (textures[1] ? scale[1] : scale[0]) : 0.0f;
    device->DeinterlaceOutput(m_display_size, static_cast<int32_t>(deinterlace_field), mode, y);
  }
  if (o.ShadeBoost)
    device->ApplyShadeBoostToOutput();
  if (o.fxaa)
    device->ApplyFXAAToOutput();

  const WindowInfo& window = device->GetWindowInfo();
  if (o.linear_present_mode == 2 && (static_cast<int32_t>(window.surface_width) > m_display_size.width ||
                                     static_cast<int32_t>(window.surface_height) > m_display_size.height))
  {
    device->ResizeOutputNearest(static_cast<int32_t>(window.surface_width),
                                static_cast<int32_t>(window.surface_height));
  }

  if (scanmask_used)
    scanmask_used--;
  return true;
}
