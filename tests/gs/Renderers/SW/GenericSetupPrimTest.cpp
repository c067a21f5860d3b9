// The portable setup-primitive function: per-lane offsets and step increments from a primitive's
// gradients, and the constant values of sprites and flat primitives.
#include "SWTestLevel.h"

#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace VEMUX_ISA {
namespace {

class SW_SUITE(GenericSetupPrim) : public SWLevelTest
{
protected:
  static constexpr uint8_t kUnwritten = 0xA5;

  void Run(uint64_t selector, const GSVertexSW& dscan)
  {
    global.sel.key = selector;
    std::memset(static_cast<void*>(&local), kUnwritten, sizeof(local));
    local.global = &global;
    GenericSetupPrim(vertex, index, dscan, local);
  }

  static bool Unwritten(const void* p, size_t n)
  {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; i++)
      if (b[i] != kUnwritten)
        return false;
    return true;
  }

  alignas(32) SWDrawConstants global;
  alignas(32) SWScanlineLocals local;
  GSVertexSW vertex[3]{};
  const uint16_t index[3] = {2, 0, 1};
};

// The low 16 bits of trunc(v).
uint32_t Low(float v)
{
  return static_cast<uint32_t>(static_cast<int32_t>(std::trunc(v))) & 0xFFFF;
}

SWDrawSelector Selector(uint32_t prim)
{
  SWDrawSelector s{};
  s.prim = prim;
  s.fwrite = 1;
  s.zwrite = 1;
  s.fge = 1;
  s.iip = 1;
  s.tfx = 0;
  return s;
}

GSVertexSW Gradients()
{
  GSVertexSW d{};
  d.SetDepth(3.0e9 / 7.0);
  const float t[4] = {1.5f * 65536, -2.25f * 65536, 0.125f, 2.5f * 128};
  const float c[4] = {1.5f * 128, -0.75f * 128, 3.0f * 128, 10.25f};
  std::memcpy(d.t, t, sizeof(t));
  std::memcpy(d.c, c, sizeof(c));
  return d;
}

TEST_F(SW_SUITE(GenericSetupPrim), LaneOffsetsAreGradientTimesDistanceFromTheStartLane)
{
  const GSVertexSW d = Gradients();
  const float n = static_cast<float>(kSWStep);
  for (bool fst : {false, true})
  {
    SCOPED_TRACE(fst);
    SWDrawSelector sel = Selector(2);
    sel.fst = fst;
    Run(sel.key, d);
    for (int i = 0; i < kSWStep; i++)
    {
      for (int k = 0; k < kSWStep; k++)
      {
        const float m = static_cast<float>(k - i);
        const SWLaneOffsets& o = local.lanes[i];
        EXPECT_EQ(o.z[k], static_cast<float>(d.Depth()) * m);
        EXPECT_EQ(o.f[k], Low(d.t[3] * m) * 0x10001);
        EXPECT_EQ(o.rb[k], Low(d.c[0] * m) | Low(d.c[2] * m) << 16);
        EXPECT_EQ(o.ga[k], Low(d.c[1] * m) | Low(d.c[3] * m) << 16);
        if (fst)
        {
          EXPECT_EQ(std::bit_cast<int32_t>(o.s[k]), static_cast<int32_t>(std::trunc(d.t[0] * m)));
          EXPECT_EQ(std::bit_cast<int32_t>(o.t[k]), static_cast<int32_t>(std::trunc(d.t[1] * m)));
          EXPECT_TRUE(Unwritten(&o.q, sizeof(o.q)));
        }
        else
        {
          EXPECT_EQ(o.s[k], d.t[0] * m);
          EXPECT_EQ(o.t[k], d.t[1] * m);
          EXPECT_EQ(o.q[k], d.t[2] * m);
        }
      }
    }
    EXPECT_EQ(local.step.z, d.Depth() * n);
    EXPECT_EQ(local.step.f, static_cast<int32_t>(std::trunc(d.t[3] * n)));
    EXPECT_EQ(local.step.c_rb, Low(d.c[0] * n) | Low(d.c[2] * n) << 16);
    EXPECT_EQ(local.step.c_ga, Low(d.c[1] * n) | Low(d.c[3] * n) << 16);
    for (int j = 0; j < 4; j++)
    {
      if (fst)
      {
        EXPECT_EQ(std::bit_cast<int32_t>(local.step.stq[j]), static_cast<int32_t>(std::trunc(d.t[j] * n)));
      }
      else
      {
        EXPECT_EQ(local.step.stq[j], d.t[j] * n);
      }
    }
  }

  // Points, lines and the edge pass have no gradients: every offset and step is 0.
  Run(Selector(0).key, GSVertexSW{});
  for (const SWLaneOffsets& o : local.lanes)
  {
    for (int k = 0; k < kSWStep; k++)
    {
      EXPECT_EQ(o.z[k], 0.0f);
      EXPECT_EQ(o.s[k], 0.0f);
      EXPECT_EQ(o.rb[k] | o.ga[k] | o.f[k], 0u);
    }
  }
  EXPECT_EQ(local.step.z, 0.0);
  EXPECT_EQ(local.step.c_rb | local.step.c_ga, 0u);
}

TEST_F(SW_SUITE(GenericSetupPrim), WritesOnlyWhatTheSelectorReads)
{
  struct Case
  {
    const char* name;
    uint64_t selector;
    bool z, f, stq, colour, flat;
  };
  SWDrawSelector zequal = Selector(2);
  zequal.zequal = 1;
  SWDrawSelector decal = Selector(2);
  decal.tfx = 1;
  decal.tcc = 1;
  SWDrawSelector untextured_flat = Selector(1);
  untextured_flat.tfx = 4;
  untextured_flat.iip = 0;
  SWDrawSelector no_frame = Selector(2);
  no_frame.fwrite = 0;
  SWDrawSelector no_depth = Selector(2);
  no_depth.zwrite = 0;
  const Case cases[] = {
    {"everything", Selector(2).key, true, true, true, true, false},
    {"equal depth has no depth offsets", zequal.key, false, true, true, true, false},
    {"decal with alpha from the texture uses no vertex colour", decal.key, true, true, true, false, false},
    {"flat and untextured", untextured_flat.key, true, true, false, false, true},
    {"depth without a frame: no fog, texture or colour", no_frame.key, true, false, false, false, false},
    {"fog without depth", no_depth.key, false, true, true, true, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Run(c.selector, Gradients());
    EXPECT_EQ(!Unwritten(&local.lanes[1].z, sizeof(local.lanes[1].z)), c.z);
    EXPECT_EQ(!Unwritten(&local.step.z, sizeof(local.step.z)), c.z);
    EXPECT_EQ(!Unwritten(&local.lanes[1].f, sizeof(local.lanes[1].f)), c.f);
    EXPECT_EQ(!Unwritten(&local.step.stq, sizeof(local.step.stq)), c.stq);
    EXPECT_EQ(!Unwritten(&local.lanes[1].rb, sizeof(local.lanes[1].rb)), c.colour);
    EXPECT_EQ(!Unwritten(&local.flat_rb, sizeof(local.flat_rb)), c.flat);
    EXPECT_TRUE(Unwritten(&local.lod_uv_min, sizeof(local.lod_uv_min)));
    EXPECT_TRUE(Unwritten(&local.sprite_z, sizeof(local.sprite_z)));
  }
}

TEST_F(SW_SUITE(GenericSetupPrim), SpritesAndFlatPrimitivesTakeTheirProvokingVertex)
{
  // vertex[index[k]]: index is {2, 0, 1}, so the first vertex of the primitive is vertex[2].
  for (int v = 0; v < 3; v++)
  {
    const float c[4] = {static_cast<float>(1000 * (v + 1)), 130.0f + v, 250.5f, 16384.0f};
    std::memcpy(vertex[v].c, c, sizeof(c));
    vertex[v].p[3] = 77.9f + static_cast<float>(v);
    vertex[v].t[3] = std::bit_cast<float>(0xFFFFFF00u + static_cast<uint32_t>(v));
  }
  SWDrawSelector sprite = Selector(3);
  sprite.iip = 0;
  Run(sprite.key, Gradients());
  // The sprite's second vertex is vertex[index[1]] = vertex[0].
  EXPECT_EQ(local.sprite_z, 0xFFFFFF00u);
  EXPECT_EQ(local.sprite_f, 77);
  EXPECT_TRUE(Unwritten(&local.lanes[0].z, sizeof(local.lanes[0].z)));
  EXPECT_EQ(local.flat_rb[0], 1000u | 250u << 16);

  struct Case
  {
    uint32_t prim, tfx;
    int provoking;  // vertex number
  };
  const Case cases[] = {{0, 0, 2}, {1, 0, 0}, {2, 0, 1}, {3, 0, 0}, {2, 4, 1}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "prim " << c.prim << " tfx " << c.tfx);
    SWDrawSelector sel = Selector(c.prim);
    sel.iip = 0;
    sel.tfx = c.tfx;
    Run(sel.key, Gradients());
    const GSVertexSW& v = vertex[c.provoking];
    uint32_t ch[4];
    for (int i = 0; i < 4; i++)
      ch[i] = (static_cast<uint32_t>(v.c[i]) & 0xFFFF) >> (c.tfx == 4 ? 7 : 0);
    for (int k = 0; k < kSWStep; k++)
    {
      EXPECT_EQ(local.flat_rb[k], ch[0] | ch[2] << 16);
      EXPECT_EQ(local.flat_ga[k], ch[1] | ch[3] << 16);
    }
    // An alpha of 1.0 (16384 in 8.7) is 0x80 once untextured colours are 8-bit.
    if (c.tfx == 4)
    {
      EXPECT_EQ(local.flat_ga[0] >> 16, 0x80u);
    }
  }
}

} // namespace
} // namespace VEMUX_ISA
