#include "gs/Renderers/Vulkan/HWDrawFixture.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

#include <cstdlib>
#include <optional>

namespace hwdraw {

uint32_t Pack16(Rgba c)
{
  return (c.r >> 3) | (c.g >> 3) << 5 | (c.b >> 3) << 10 | (c.a >> 7) << 15;
}

Rgba Unpack16(uint32_t v)
{
  return {static_cast<int>(v & 0x1F) << 3, static_cast<int>((v >> 5) & 0x1F) << 3,
          static_cast<int>((v >> 10) & 0x1F) << 3, (v & 0x8000) ? 0x80 : 0};
}

uint32_t Pack32(Rgba c)
{
  return static_cast<uint32_t>(c.r) | c.g << 8 | c.b << 16 | static_cast<uint32_t>(c.a) << 24;
}

Rgba Unpack32(uint32_t v)
{
  return {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
          static_cast<int>(v >> 24)};
}

std::vector<uint8_t> Bytes(const std::vector<Rgba>& pixels)
{
  std::vector<uint8_t> out;
  for (const Rgba& p : pixels)
    out.insert(out.end(), {static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g), static_cast<uint8_t>(p.b),
                           static_cast<uint8_t>(p.a)});
  return out;
}

std::vector<Rgba> Pixels(const std::vector<uint8_t>& bytes)
{
  std::vector<Rgba> out;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    out.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
  return out;
}

std::vector<Rgba> StartFrame(bool frame16)
{
  std::vector<Rgba> frame;
  for (int32_t y = 0; y < kH; y++)
  {
    for (int32_t x = 0; x < kW; x++)
    {
      Rgba p = {(x * 37 + y * 11) & 0xFF, (x * 13 + y * 71 + 40) & 0xFF, (200 - x * 19 - y * 5) & 0xFF,
                ((x + y) & 1) ? 0xA0 : 0x20};
      frame.push_back(frame16 ? Unpack16(Pack16(p)) : p);
    }
  }
  return frame;
}

namespace {

std::string Describe(const std::vector<Rgba>& pixels)
{
  std::string text;
  for (size_t i = 0; i < pixels.size(); i++)
  {
    const Rgba& p = pixels[i];
    text += (i % kW == 0 ? "\n" : " ") + std::to_string(p.r) + "," + std::to_string(p.g) + "," +
            std::to_string(p.b) + "," + std::to_string(p.a);
  }
  return text;
}

} // namespace

void ExpectFrame(const std::vector<Rgba>& actual, const std::vector<Rgba>& expected, int tolerance, int alpha_tolerance)
{
  ASSERT_EQ(actual.size(), expected.size());
  bool same = true;
  for (size_t i = 0; i < actual.size(); i++)
  {
    const Rgba& a = actual[i];
    const Rgba& e = expected[i];
    same = same && std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance &&
           std::abs(a.b - e.b) <= tolerance && std::abs(a.a - e.a) <= alpha_tolerance;
  }
  EXPECT_TRUE(same) << "actual:" << Describe(actual) << "\nexpected:" << Describe(expected);
}

GSDrawVertex Vertex(int x, int y, Rgba c, int u, int v)
{
  GSDrawVertex vertex = {};
  vertex.X = static_cast<uint16_t>(x * 16);
  vertex.Y = static_cast<uint16_t>(y * 16);
  vertex.R = static_cast<uint8_t>(c.r);
  vertex.G = static_cast<uint8_t>(c.g);
  vertex.B = static_cast<uint8_t>(c.b);
  vertex.A = static_cast<uint8_t>(c.a);
  vertex.U = static_cast<uint16_t>(u * 16);
  vertex.V = static_cast<uint16_t>(v * 16);
  vertex.Q = 1.0f;
  vertex.FOG = 0xFF;
  return vertex;
}

Draw::Draw(GSTexture* rt, GSTexture* ds)
{
  desc.render_target = rt;
  desc.depth_target = ds;
  desc.topology = GSHWDrawDesc::Topology::Triangle;
  desc.scissor_rect = {0, 0, kW, kH};
  desc.drawarea = {0, 0, kW, kH};
  desc.colormask = 0xF;
  desc.depth.ztst = 1;
  desc.ps.tfx = 4;
  desc.ps.no_color1 = 1;
  desc.cb_vs.vertex_scale[0] = 2.0f / (16.0f * kW);
  desc.cb_vs.vertex_scale[1] = 2.0f / (16.0f * kH);
  desc.cb_vs.vertex_offset[0] = 1.0f;
  desc.cb_vs.vertex_offset[1] = 1.0f;
  desc.cb_vs.max_depth = 0xFFFFFFFFu;
  desc.cb_ps.STScale[0] = 1.0f;
  desc.cb_ps.STScale[1] = 1.0f;
}

void Draw::AddSprite(int x0, int y0, int x1, int y1, Rgba c, int u0, int v0, int u1, int v1)
{
  desc.vs.expand = static_cast<uint8_t>(GSHWDrawDesc::VSExpand::Sprite);
  desc.prim_index_count = 6;
  vertices.push_back(Vertex(x0, y0, c, u0, v0));
  vertices.push_back(Vertex(x1, y1, c, u1, v1));
  for (int i = 0; i < 6; i++)
    indices.push_back(0); // the fixed sprite pattern is drawn; only the count matters
}

void Draw::Finish()
{
  desc.vertex_data = vertices.data();
  desc.vertex_count = static_cast<uint32_t>(vertices.size());
  desc.index_data = indices.data();
  desc.index_count = static_cast<uint32_t>(indices.size());
  if (!batches.empty())
    desc.batch_prim_counts = &batches;
}

std::vector<Rgba> DrawSpriteReference(std::vector<Rgba> frame, int x0, int y0, int x1, int y1,
                                      const std::function<Rgba(int x, int y, Rgba frame)>& pixel)
{
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      frame[y * kW + x] = pixel(x, y, frame[y * kW + x]);
  return frame;
}

int KeyAlphaTest(int atst)
{
  switch (atst)
  {
    case 3: return 1;
    case 5: return 2;
    case 4: return 3;
    case 7: return 4;
    default: return 0;
  }
}

} // namespace hwdraw

void VulkanHWDrawTest::SetUp()
{
  VulkanUtilityTest::SetUp();
  if (HasFatalFailure())
    return;
  std::optional<std::string> tfx = ReadResourceTextFile("shaders/vulkan/tfx.glsl");
  ASSERT_TRUE(tfx.has_value());
  Device().SetTFXSource(std::move(*tfx));
}

std::unique_ptr<GSTextureVK> VulkanHWDrawTest::Target(const std::vector<hwdraw::Rgba>& frame)
{
  return MakeTexture(GSTextureFormat::Color, hwdraw::kW, hwdraw::kH, hwdraw::Bytes(frame),
                     GSTextureUsage::FeedbackTarget);
}

std::vector<hwdraw::Rgba> VulkanHWDrawTest::Run(const std::vector<hwdraw::Rgba>& frame,
                                                const std::function<void(hwdraw::Draw&)>& build, GSTexture* texture,
                                                bool depth)
{
  std::unique_ptr<GSTextureVK> rt = Target(frame);
  std::unique_ptr<GSTextureVK> ds;
  if (depth)
  {
    ds = MakeTexture(GSTextureFormat::DepthStencil, hwdraw::kW, hwdraw::kH, {},
                     GSTextureUsage::DepthStencil | GSTextureUsage::Feedback);
    ds->SetState(GSTexture::State::Cleared);
    ds->SetClearDepth(0.0f);
  }
  hwdraw::Draw draw(rt.get(), ds.get());
  if (depth)
    draw.desc.depth.zwe = 1;
  draw.desc.source_texture = texture;
  build(draw);
  draw.Finish();
  Device().ExecuteHWDraw(draw.desc);
  EXPECT_EQ(Device().GetSkippedTFXDrawCount(), 0u) << m_log.Text();
  return hwdraw::Pixels(VulkanUtilityTest::Finish(*rt));
}
