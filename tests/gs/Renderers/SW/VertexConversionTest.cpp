// The conversion of queued GS vertices into software vertices, through the converter table.
#include "SWTestSupport.h"

#include "vemux/GS/GSFormatTable.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace VEMUX_ISA {
namespace {

// The conversion reads the depth format classes of the format table.
class ConversionTest : public SWLevelTest
{
protected:
  void SetUp() override
  {
    SWLevelTest::SetUp();
    GSFillFormatGeometry(g_gs_format_table);
    FillVertexConverters();
  }
};
using SW_SUITE(VertexConversion) = ConversionTest;

GSDrawVertex Vertex(uint16_t x, uint16_t y, uint32_t z, float s, float t, float q, uint16_t u, uint16_t v,
                    uint8_t fog, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
  GSDrawVertex d{};
  d.X = x;
  d.Y = y;
  d.Z = z;
  d.S = s;
  d.T = t;
  d.Q = q;
  d.U = u;
  d.V = v;
  d.FOG = fog;
  d.R = r;
  d.G = g;
  d.B = b;
  d.A = a;
  return d;
}

// What each lane must hold, written from the conversion rules with plain arithmetic.
struct Lanes
{
  float p[4];
  double depth;
  float t[4];
  uint32_t t3_bits;
  float c[4];
};

enum class Form
{
  Untextured,
  Stq,
  StqDivided,
  Uv
};

Lanes Reference(Form form, bool sprite, const GSDrawContext& ctx, const GSDrawVertex* src, int count, int i)
{
  const GSDrawVertex& v = src[i];
  Lanes e{};
  e.p[0] = static_cast<float>(static_cast<int>(v.X) - static_cast<int>(ctx.XYOFFSET.OFX)) / 16.0f;
  e.p[1] = static_cast<float>(static_cast<int>(v.Y) - static_cast<int>(ctx.XYOFFSET.OFY)) / 16.0f;
  const uint8_t channels[4] = {v.R, v.G, v.B, v.A};
  for (int k = 0; k < 4; k++)
    e.c[k] = static_cast<float>(channels[k] * 128);
  const float sw = std::ldexp(1.0f, 16 + static_cast<int>(ctx.TEX0.TW));
  const float th = std::ldexp(1.0f, 16 + static_cast<int>(ctx.TEX0.TH));
  switch (form)
  {
    case Form::Untextured: break;
    case Form::Stq:
      e.t[0] = v.S * sw;
      e.t[1] = v.T * th;
      break;
    case Form::StqDivided:
    {
      // Sprites pair up from the first vertex; the pair's second Q divides both.
      const float q = sprite && (count - i) % 2 == 0 ? src[i + 1].Q : v.Q;
      e.t[0] = v.S / q * sw;
      e.t[1] = v.T / q * th;
      break;
    }
    case Form::Uv:
      e.t[0] = static_cast<float>(v.U) * 4096.0f;
      e.t[1] = static_cast<float>(v.V) * 4096.0f;
      break;
  }
  if (form == Form::Stq)
    e.t[2] = v.Q;
  if (sprite)
  {
    e.p[2] = static_cast<float>(static_cast<int32_t>(v.Z));
    e.p[3] = static_cast<float>(v.FOG) * 128.0f;
    // The largest depth of each depth format class.
    const uint32_t max_z[4] = {0xFFFFFFFF, 0x00FFFFFF, 0x0000FFFF, 0x000000FF};
    e.t3_bits = std::min(v.Z, max_z[g_gs_format_table[ctx.ZBUF.PSM].fmt & 3]);
  }
  else
  {
    e.depth = static_cast<double>(v.Z);
    e.t[3] = static_cast<float>(v.FOG * 128);
  }
  return e;
}

uint32_t Bits(float f)
{
  return std::bit_cast<uint32_t>(f);
}

TEST_F(SW_SUITE(VertexConversion), EveryTableSlotConvertsByItsClassAndTextureForm)
{
  GSDrawContext ctx;
  ctx.Clear();
  ctx.XYOFFSET.OFX = 0x8000;
  ctx.XYOFFSET.OFY = 0x7F00;
  ctx.TEX0.TW = 10;  // S scale 2^26
  ctx.TEX0.TH = 3;
  ctx.ZBUF.PSM = 0x32;  // 16-bit depth: a sprite's depth stops at 0xFFFF

  // Three vertices, so that the sprite pairing starts with a lone vertex.
  alignas(32) const GSDrawVertex src[3] = {
    Vertex(0x8000, 0x7F00, 0xFFFFFFFF, 0.5f, 0.25f, 2.0f, 0x3FFF, 17, 0xFF, 0x80, 0, 255, 1),
    Vertex(0x7FFF, 0x7F10, 0x00012345, -1.5f, 3.0f, 4.0f, 16, 0, 0, 1, 2, 3, 4),
    Vertex(0x9234, 0x8000, 0x0000FFFF, 0.0f, -0.125f, 0.5f, 0, 0x3FFF, 0x80, 255, 255, 255, 255),
  };
  for (uint32_t slot = 0; slot < 32; slot++)
  {
    SCOPED_TRACE(slot);
    const uint32_t prim_class = slot / 8;
    const bool tme = slot & 4, fst = slot & 2, divide = slot & 1;
    const bool sprite = prim_class == 3;
    const Form form = !tme ? Form::Untextured : fst ? Form::Uv : divide ? Form::StqDivided : Form::Stq;

    alignas(32) GSVertexSW dst[3];
    std::memset(dst, 0xAB, sizeof(dst));
    ASSERT_NE(g_sw_vertex_converters[slot], nullptr);
    g_sw_vertex_converters[slot](ctx, dst, src, 3);
    for (int i = 0; i < 3; i++)
    {
      SCOPED_TRACE(i);
      const Lanes e = Reference(form, sprite, ctx, src, 3, i);
      EXPECT_EQ(Bits(dst[i].p[0]), Bits(e.p[0]));
      EXPECT_EQ(Bits(dst[i].p[1]), Bits(e.p[1]));
      for (int k = 0; k < 4; k++)
        EXPECT_EQ(Bits(dst[i].c[k]), Bits(e.c[k])) << "colour " << k;
      EXPECT_EQ(Bits(dst[i].t[0]), Bits(e.t[0]));
      EXPECT_EQ(Bits(dst[i].t[1]), Bits(e.t[1]));
      if (form == Form::Stq || form == Form::Untextured)
      {
        EXPECT_EQ(Bits(dst[i].t[2]), Bits(e.t[2]));
      }
      if (sprite)
      {
        EXPECT_EQ(Bits(dst[i].p[2]), Bits(e.p[2]));
        EXPECT_EQ(Bits(dst[i].p[3]), Bits(e.p[3]));
        EXPECT_EQ(dst[i].SpriteDepthBits(), e.t3_bits);
      }
      else
      {
        EXPECT_EQ(dst[i].Depth(), e.depth);
        EXPECT_EQ(Bits(dst[i].t[3]), Bits(e.t[3]));
      }
      // The second group is left to the rasterizer.
      EXPECT_EQ(dst[i].w[0], 0xABABABABu);
    }
  }
}

TEST_F(SW_SUITE(VertexConversion), EdgeValuesComeOutExactly)
{
  GSDrawContext ctx;
  ctx.Clear();
  ctx.XYOFFSET.OFX = 0x100;
  ctx.TEX0.TW = 10;
  ctx.ZBUF.PSM = 0x32;
  alignas(32) const GSDrawVertex src[2] = {
    Vertex(0x100, 0, 0xFFFFFFFF, 1.0f, 0, 1.0f, 0, 0, 0, 0x80, 0, 0, 0),
    Vertex(0x0FF, 0, 0x00012345, 1.0f, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0),
  };
  alignas(32) GSVertexSW tri[2], sprite[2];
  g_sw_vertex_converters[2 * 8 + 4](ctx, tri, src, 2);     // triangle, STQ
  g_sw_vertex_converters[3 * 8 + 4](ctx, sprite, src, 2);  // sprite, STQ
  EXPECT_EQ(tri[0].p[0], 0.0f);               // X at OFX
  EXPECT_EQ(tri[1].p[0], -0.0625f);           // one unit below it
  EXPECT_EQ(tri[0].Depth(), 4294967295.0);    // a 32-bit depth stays exact
  EXPECT_EQ(sprite[1].SpriteDepthBits(), 0xFFFFu);  // above the 16-bit range
  EXPECT_EQ(tri[0].c[0], 16384.0f);           // 0x80 x 128
  EXPECT_EQ(tri[0].t[0], 67108864.0f);        // S 1.0 with TW 10: 2^26
}

TEST_F(SW_SUITE(VertexConversion), NothingIsWrittenForNoVertices)
{
  GSDrawContext ctx;
  ctx.Clear();
  alignas(32) const GSDrawVertex src[1] = {};
  alignas(32) GSVertexSW dst[1];
  std::memset(dst, 0x5A, sizeof(dst));
  for (uint32_t slot = 0; slot < 32; slot++)
  {
    g_sw_vertex_converters[slot](ctx, dst, src, 0);
    g_sw_vertex_converters[slot](ctx, dst, src, -3);
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(dst);
  for (size_t i = 0; i < sizeof(dst); i++)
    ASSERT_EQ(bytes[i], 0x5A);
}

} // namespace
} // namespace VEMUX_ISA
