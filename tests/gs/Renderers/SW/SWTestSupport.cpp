#include "SWTestSupport.h"

#include <bit>
#include <cstring>
#include <cmath>

namespace VEMUX_ISA {

void TestRendererSW::Draw()
{
  switch (vertex_trace.prim_class)
  {
    case 0: LimitTextureCoordinates<0>(); break;
    case 1: LimitTextureCoordinates<1>(); break;
    case 2: LimitTextureCoordinates<2>(); break;
    case 3: LimitTextureCoordinates<3>(); break;
    default: return;
  }
  if (on_draw)
  {
    on_draw(*this);
    return;
  }
  GSRingHeap::SharedPtr<SharedData> packet = CreateDrawPacket();
  if (!packet)
    return;
  if (before_setup)
    before_setup(*this, *packet);
  const bool built = BuildScanlineGlobalData(*packet);
  made.push_back({std::move(packet), built});
}

void TestRendererSW::OnLocalMemoryWritten(const GIFRegBITBLTBUF& blit, const GSRect& rect)
{
  const GSSwizzleOffset destination(static_cast<uint32_t>(blit.DBP), static_cast<uint32_t>(blit.DBW),
                                    static_cast<uint32_t>(blit.DPSM));
  texture_cache->InvalidatePages(destination.PagesCoveringRect(rect), static_cast<uint32_t>(blit.DPSM));
}

SWRendererTest::SWRendererTest()
  : saved_options_(g_gs_active_options)
  , saved_renderer_(g_gs_renderer_type)
{
  g_gs_active_options = VemuxConfig::GraphicsOptions{};
  g_gs_renderer_type = GSRendererType::Software;
  FillVertexConverters();
  Rebuild();
}

SWRendererTest::~SWRendererTest()
{
  gs.reset();
  g_gs_active_options = saved_options_;
  g_gs_renderer_type = saved_renderer_;
}

void SWRendererTest::Rebuild()
{
  gs.reset();
  gs = std::make_unique<TestRendererSW>();
  gs->regs = &privileged_;
}

void SWRendererTest::Restart()
{
  gs->ResetState(true);
  gs->made.clear();
  gs->before_setup = nullptr;
  gs->on_draw = nullptr;
  gs->texture_cache->RemoveAll();
  gs->mipmap = g_gs_active_options.mipmap;
  std::memset(gs->mem.storage, 0, kGSLocalMemorySize);
}

void SWRendererTest::Send(const GifStream& s)
{
  gs->TransferPackets(s.data(), s.qwords());
}

void SWRendererTest::Write(const std::vector<std::pair<uint8_t, uint64_t>>& writes)
{
  GifStream s;
  s.Writes(writes);
  Send(s);
}

void SWRendererTest::SetUpDrawing(uint32_t fbp)
{
  Write({{0x4C, Frame(fbp, 10, 0)}, {0x4E, 0x100}, {0x40, Scissor(0, 639, 0, 447)}, {0x18, 0}, {0x47, 0}});
}

void SWRendererTest::Vertices(const std::vector<Vtx>& vertices)
{
  std::vector<std::pair<uint8_t, uint64_t>> writes;
  for (const Vtx& v : vertices)
  {
    const uint64_t rgba = v.r | uint64_t{v.g} << 8 | uint64_t{v.b} << 16 | uint64_t{v.a} << 24;
    writes.push_back({0x01, rgba | uint64_t{std::bit_cast<uint32_t>(v.q)} << 32});
    writes.push_back({0x02, std::bit_cast<uint32_t>(v.s) | uint64_t{std::bit_cast<uint32_t>(v.t)} << 32});
    writes.push_back({0x03, v.u | uint64_t{v.v} << 16});
    writes.push_back({0x0A, uint64_t{v.fog} << 56});
    const auto fixed = [](float p) { return static_cast<uint16_t>(std::lround(p * 16.0f)); };
    writes.push_back({0x05, XyzReg(fixed(v.x), fixed(v.y), v.z)});
  }
  Write(writes);
}

void SWRendererTest::Flush()
{
  gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
}

GSRendererSW::SharedData& SWRendererTest::Last()
{
  return *gs->made.back().packet;
}

SWDrawSelector SWRendererTest::LastSelector()
{
  return gs->made.empty() ? SWDrawSelector{.key = 0} : gs->made.back().packet->global.sel;
}

} // namespace VEMUX_ISA
