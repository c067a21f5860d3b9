#include "SWSpanReference.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace VEMUX_ISA {

namespace {

constexpr int kLanes = kSWStep;
constexpr float kStepWidth = static_cast<float>(kSWStep);
// Byte offsets of the pixels of a step from its address: adjacent pairs 16 bytes apart.
constexpr uint32_t kLaneBytes[8] = {0, 4, 16, 20, 32, 36, 48, 52};

uint32_t Read32(const uint8_t* vm, uint32_t byte)
{
  uint32_t v = 0;
  for (int i = 0; i < 4; i++)
    v |= static_cast<uint32_t>(vm[(byte + i) & 0x3FFFFF]) << (8 * i);
  return v;
}

void Write32(uint8_t* vm, uint32_t byte, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    vm[(byte + i) & 0x3FFFFF] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t Low16(int32_t v)
{
  return static_cast<uint16_t>(v);
}

int16_t Signed(uint16_t v)
{
  return static_cast<int16_t>(v);
}

// The high 16 bits of the signed product of two 16-bit words.
uint16_t HighProduct(uint16_t a, uint16_t b)
{
  return static_cast<uint16_t>((static_cast<int32_t>(Signed(a)) * Signed(b)) >> 16);
}

uint32_t Clamp255(uint16_t w)
{
  const int v = Signed(w);
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint32_t>(v);
}

float NearestFloat(double x)
{
  if (std::isnan(x) || std::fabs(x) <= FLT_MAX)
    return static_cast<float>(x);
  return x > 0 ? INFINITY : -INFINITY;
}

} // namespace

uint32_t SelectorField(uint64_t sel, int lo, int count)
{
  return static_cast<uint32_t>(sel >> lo) & ((1u << count) - 1);
}

int32_t ReferenceTruncate32(double x)
{
  if (!(x > -2147483649.0 && x < 2147483648.0))
    return INT32_MIN;
  return static_cast<int32_t>(x);
}

int64_t ReferenceTruncate64(double x)
{
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
    return INT64_MIN;
  return static_cast<int64_t>(x);
}

void ReferenceDrawScanline(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan,
                           const SWScanlineLocals& local, uint8_t* vm)
{
  const SWDrawConstants& g = *local.global;
  const uint64_t sel = g.sel.key;
  const uint32_t fpsm = SelectorField(sel, 0, 2), ztst = SelectorField(sel, 4, 2), atst = SelectorField(sel, 6, 3),
                 afail = SelectorField(sel, 9, 2);
  const bool iip = SelectorField(sel, 11, 1), fge = SelectorField(sel, 19, 1), date = SelectorField(sel, 20, 1), abe = SelectorField(sel, 21, 1);
  const uint32_t aba = SelectorField(sel, 22, 2), abb = SelectorField(sel, 24, 2), abc = SelectorField(sel, 26, 2), abd = SelectorField(sel, 28, 2);
  const bool fwrite = SelectorField(sel, 32, 1), rfb = SelectorField(sel, 34, 1), zw = SelectorField(sel, 35, 1), ztest = SelectorField(sel, 36, 1);
  const bool datm = SelectorField(sel, 43, 1), fba = SelectorField(sel, 45, 1), notest = SelectorField(sel, 56, 1), zequal = SelectorField(sel, 57, 1);
  const bool sprite = SelectorField(sel, 47, 2) == 3;

  const int k = notest ? 0 : left % kLanes;
  const int x0 = left - k;
  const int steps = notest ? (pixels + kLanes - 1) / kLanes : (k + pixels + kLanes - 1) / kLanes;
  const SWLaneOffsets& d = local.lanes[k];
  const int32_t* row = g.fzbr[top];

  // Per-lane running values.
  double z[8];
  uint16_t colour[8][4];  // r, g, b, a words
  uint16_t fog[8];
  const uint32_t z_constant = sprite ? local.sprite_z : static_cast<uint32_t>(ReferenceTruncate64(scan.Depth()));
  for (int i = 0; i < kLanes; i++)
  {
    z[i] = scan.Depth() + static_cast<double>(d.z[i]);
    if (iip)
    {
      colour[i][0] = static_cast<uint16_t>(Low16(ReferenceTruncate32(scan.c[0])) + (d.rb[i] & 0xFFFF));
      colour[i][2] = static_cast<uint16_t>(Low16(ReferenceTruncate32(scan.c[2])) + (d.rb[i] >> 16));
      colour[i][1] = static_cast<uint16_t>(Low16(ReferenceTruncate32(scan.c[1])) + (d.ga[i] & 0xFFFF));
      colour[i][3] = static_cast<uint16_t>(Low16(ReferenceTruncate32(scan.c[3])) + (d.ga[i] >> 16));
    }
    else
    {
      colour[i][0] = Low16(static_cast<int32_t>(local.flat_rb[i]));
      colour[i][2] = static_cast<uint16_t>(local.flat_rb[i] >> 16);
      colour[i][1] = Low16(static_cast<int32_t>(local.flat_ga[i]));
      colour[i][3] = static_cast<uint16_t>(local.flat_ga[i] >> 16);
    }
    fog[i] = static_cast<uint16_t>(Low16(ReferenceTruncate32(scan.t[3])) + (d.f[i] & 0xFFFF));
  }

  for (int s = 0; s < steps; s++)
  {
    const int x = x0 + s * kLanes;
    const int column = x / 4;
    const uint32_t frame_base = 2 * ((static_cast<uint32_t>(row[0] + g.fzbc[column][0])) & 0x1FFFFF);
    const uint32_t depth_base = 2 * ((static_cast<uint32_t>(row[1] + g.fzbc[column][1])) & 0x1FFFFF);
    bool out[8];
    uint32_t frame_mask[8], depth_mask[8], lane_z[8], read_z[8], frame[8];
    for (int i = 0; i < kLanes; i++)
    {
      out[i] = !notest && (x + i < left || x + i >= left + pixels);
      frame_mask[i] = g.fm;
      depth_mask[i] = g.zm;
      lane_z[i] = zequal || sprite ? z_constant : static_cast<uint32_t>(ReferenceTruncate32(z[i]));
    }
    auto all_out = [&] {
      for (int i = 0; i < kLanes; i++)
      {
        if (!out[i])
          return false;
      }
      return true;
    };
    bool skip = false;
    if (ztest)
    {
      for (int i = 0; i < kLanes; i++)
      {
        read_z[i] = Read32(vm, depth_base + kLaneBytes[i]);
        const int32_t stored = static_cast<int32_t>(read_z[i] & 0xFFFFFF);
        const int32_t pz = static_cast<int32_t>(lane_z[i]);
        if (ztst == 2 ? stored > pz : !(pz > stored))
          out[i] = true;
      }
      skip = all_out();
    }

    // Source colour of an untextured draw: Gouraud words carry 128 times the channel.
    uint16_t src[8][4];
    for (int i = 0; i < kLanes; i++)
    {
      for (int c = 0; c < 4; c++)
        src[i][c] = iip ? static_cast<uint16_t>(colour[i][c] >> 7) : colour[i][c];
    }

    if (!skip && atst != 1)
    {
      const bool run = afail == 0 || (afail == 1 && zw) || (afail == 2 && fwrite) || (afail == 3 && !(!zw && fpsm == 1));
      if (run)
      {
        for (int i = 0; i < kLanes; i++)
        {
          const int32_t a = src[i][3];
          const int32_t ref = g.aref[0];
          bool fail = false;
          switch (atst)
          {
            case 0: fail = true; break;
            case 2:
            case 3: fail = a > ref; break;
            case 4: fail = a != ref; break;
            case 5:
            case 6: fail = a < ref; break;
            case 7: fail = a == ref; break;
          }
          if (!fail)
            continue;
          if (afail == 0)
            out[i] = true;
          else if (afail == 1)
            depth_mask[i] = 0xFFFFFFFF;
          else if (afail == 2)
            frame_mask[i] = 0xFFFFFFFF;
          else
          {
            depth_mask[i] = 0xFFFFFFFF;
            frame_mask[i] |= 0xFF000000;
          }
        }
        if (afail == 0)
          skip = all_out();
      }
    }

    if (!skip && fge)
    {
      const uint16_t fog_colour[3] = {Low16(static_cast<int32_t>(g.frb)), Low16(static_cast<int32_t>(g.fga)),
                                      static_cast<uint16_t>(g.frb >> 16)};
      for (int i = 0; i < kLanes; i++)
      {
        for (int c = 0; c < 3; c++)
        {
          const uint16_t twice = static_cast<uint16_t>((src[i][c] - fog_colour[c]) * 2);
          src[i][c] = static_cast<uint16_t>(fog_colour[c] + HighProduct(twice, fog[i]));
        }
      }
    }

    if (!skip)
    {
      for (int i = 0; i < kLanes; i++)
        frame[i] = rfb ? Read32(vm, frame_base + kLaneBytes[i]) : 0;
      if (date)
      {
        for (int i = 0; i < kLanes; i++)
        {
          if (((frame[i] >> 31) != 0) != datm)
            out[i] = true;
        }
        skip = all_out();
      }
    }

    if (!skip)
    {
      for (int i = 0; i < kLanes; i++)
      {
        if (out[i])
          frame_mask[i] = depth_mask[i] = 0xFFFFFFFF;
      }
      if (zw)
      {
        if (ztest)
        {
          for (int j = 0; j < kLanes; j += 2)
          {
            if (depth_mask[j] == 0xFFFFFFFF && depth_mask[j + 1] == 0xFFFFFFFF)
              continue;
            for (int i = j; i < j + 2; i++)
              Write32(vm, depth_base + kLaneBytes[i], (lane_z[i] & ~depth_mask[i]) | (read_z[i] & depth_mask[i]));
          }
        }
        else
        {
          for (int i = 0; i < kLanes; i++)
          {
            if (depth_mask[i] != 0xFFFFFFFF)
            {
              const uint32_t old = Read32(vm, depth_base + kLaneBytes[i]);
              Write32(vm, depth_base + kLaneBytes[i], (lane_z[i] & 0x00FFFFFF) | (old & 0xFF000000));
            }
          }
        }
      }

      uint32_t pixel[8];
      for (int i = 0; i < kLanes; i++)
      {
        uint16_t c[4] = {src[i][0], src[i][1], src[i][2], src[i][3]};
        if (abe)
        {
          const uint16_t dest[4] = {static_cast<uint16_t>(frame[i] & 0xFF), static_cast<uint16_t>((frame[i] >> 8) & 0xFF),
                                    static_cast<uint16_t>((frame[i] >> 16) & 0xFF),
                                    static_cast<uint16_t>(frame[i] >> 24)};
          auto operand = [&](uint32_t which, int ch) -> uint16_t {
            return which == 0 ? src[i][ch] : which == 1 ? dest[ch] : 0;
          };
          const uint16_t factor = abc == 2 ? g.afix[0]
                                           : static_cast<uint16_t>((abc == 0 ? src[i][3] : dest[3]) << 7);
          for (int ch = 0; ch < 4; ch++)
          {
            const uint16_t diff = static_cast<uint16_t>((operand(aba, ch) - operand(abb, ch)) << 2);
            c[ch] = static_cast<uint16_t>(operand(abd, ch) + HighProduct(diff, factor));
          }
          if (fpsm == 0)
            c[3] = src[i][3];
        }
        pixel[i] = Clamp255(c[0]) | Clamp255(c[1]) << 8 | Clamp255(c[2]) << 16 | Clamp255(c[3]) << 24;
        if (fba)
          pixel[i] |= 0x80000000;
      }

      if (rfb)
      {
        for (int j = 0; j < kLanes; j += 2)
        {
          if (!notest && frame_mask[j] == 0xFFFFFFFF && frame_mask[j + 1] == 0xFFFFFFFF)
            continue;
          for (int i = j; i < j + 2; i++)
            Write32(vm, frame_base + kLaneBytes[i], (frame[i] & frame_mask[i]) | (pixel[i] & ~frame_mask[i]));
        }
      }
      else
      {
        for (int i = 0; i < kLanes; i++)
        {
          if (notest || frame_mask[i] != 0xFFFFFFFF)
            Write32(vm, frame_base + kLaneBytes[i], pixel[i]);
        }
      }
    }

    // Every value advances, whether the step drew or not.
    for (int i = 0; i < kLanes; i++)
    {
      z[i] += local.step.z;
      if (iip)
      {
        const uint16_t inc[4] = {static_cast<uint16_t>(local.step.c_rb), static_cast<uint16_t>(local.step.c_ga),
                                 static_cast<uint16_t>(local.step.c_rb >> 16), static_cast<uint16_t>(local.step.c_ga >> 16)};
        for (int c = 0; c < 4; c++)
        {
          const int16_t v = Signed(static_cast<uint16_t>(colour[i][c] + inc[c]));
          colour[i][c] = v < 0 ? 0 : static_cast<uint16_t>(v);
        }
      }
      fog[i] = static_cast<uint16_t>(fog[i] + Low16(local.step.f));
    }
  }
}

void ReferenceSetupPrim(uint64_t selector, const GSVertexSW* vertex, const uint16_t* index, const GSVertexSW& dscan,
                        SWScanlineLocals& local)
{
  const uint32_t prim = SelectorField(selector, 47, 2), tfx = SelectorField(selector, 12, 3);
  const bool iip = SelectorField(selector, 11, 1), tcc = SelectorField(selector, 15, 1), fst = SelectorField(selector, 16, 1),
             fge = SelectorField(selector, 19, 1);
  const bool fb = SelectorField(selector, 32, 1) || SelectorField(selector, 33, 1);
  const bool depth = SelectorField(selector, 35, 1) || SelectorField(selector, 36, 1);
  const bool zequal = SelectorField(selector, 57, 1);
  const bool sprite = prim == 3;

  auto word = [](float x) { return static_cast<uint32_t>(ReferenceTruncate32(x)) & 0xFFFF; };
  for (int k = 0; k < kLanes; k++)
  {
    SWLaneOffsets& d = local.lanes[k];
    for (int i = 0; i < kLanes; i++)
    {
      const float m = static_cast<float>(i - k);
      if (depth && !sprite && !zequal)
        d.z[i] = NearestFloat(dscan.Depth()) * m;
      if (fge && fb && !sprite)
        d.f[i] = word(dscan.t[3] * m) * 0x10001;
      if (fb && tfx != 4)
      {
        if (fst)
        {
          const int32_t u = ReferenceTruncate32(dscan.t[0] * m), v = ReferenceTruncate32(dscan.t[1] * m);
          std::memcpy(&d.s[i], &u, 4);
          std::memcpy(&d.t[i], &v, 4);
        }
        else
        {
          d.s[i] = dscan.t[0] * m;
          d.t[i] = dscan.t[1] * m;
          d.q[i] = dscan.t[2] * m;
        }
      }
      if (fb && !(tfx == 1 && tcc) && iip)
      {
        d.rb[i] = word(dscan.c[0] * m) | word(dscan.c[2] * m) << 16;
        d.ga[i] = word(dscan.c[1] * m) | word(dscan.c[3] * m) << 16;
      }
    }
  }
  if (depth && !sprite && !zequal)
    local.step.z = dscan.Depth() * static_cast<double>(kSWStep);
  if (depth && sprite)
    local.sprite_z = vertex[index[1]].SpriteDepthBits();
  if (fge && fb && !sprite)
    local.step.f = ReferenceTruncate32(dscan.t[3] * kStepWidth);
  if (fb && tfx != 4)
  {
    for (int c = 0; c < 4; c++)
    {
      const float p = dscan.t[c] * kStepWidth;
      if (fst)
      {
        const int32_t v = ReferenceTruncate32(p);
        std::memcpy(&local.step.stq[c], &v, 4);
      }
      else
        local.step.stq[c] = p;
    }
  }
  if (fb && !(tfx == 1 && tcc))
  {
    if (iip)
    {
      local.step.c_rb = word(dscan.c[0] * kStepWidth) | word(dscan.c[2] * kStepWidth) << 16;
      local.step.c_ga = word(dscan.c[1] * kStepWidth) | word(dscan.c[3] * kStepWidth) << 16;
    }
    else
    {
      const int provoking = prim == 0 ? 0 : prim == 2 ? 2 : 1;
      const GSVertexSW& v = vertex[index[provoking]];
      uint32_t c[4];
      for (int i = 0; i < 4; i++)
        c[i] = tfx == 4 ? word(v.c[i]) >> 7 : word(v.c[i]);
      for (int i = 0; i < kLanes; i++)
      {
        local.flat_rb[i] = c[0] | c[2] << 16;
        local.flat_ga[i] = c[1] | c[3] << 16;
      }
    }
  }
}

} // namespace VEMUX_ISA
