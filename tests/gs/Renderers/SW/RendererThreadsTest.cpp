// The software renderer drawing through its rasterizer front ends: the picture does not depend
// on the number of worker threads, transfers wait for the queued draws whose pages they touch, and
// the workers name, pin and register themselves.

#include "GSImageTool.h"
#include "GSScratchDirectory.h"
#include "GSStateFixture.h"
#include "SWTestLevel.h"
#include "common/Assertions.h"
#include "common/Eventually.h"
#include "common/LogRecorder.h"
#include "common/Threading.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/GS/Renderers/SW/GSRasterizerList.h"
#include "vemux/GS/Renderers/SW/GSRendererSW.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace VEMUX_ISA {
namespace {

constexpr uint8_t kPrim = 0x00, kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05, kTex0 = 0x06, kXyOffset = 0x18,
                  kTexFlush = 0x3F, kScissor = 0x40, kAlpha = 0x42, kTest = 0x47, kFrame = 0x4C, kZbuf = 0x4E;

// PRIM: class, gouraud, textured, blended, UV coordinates.
uint64_t Prim(uint32_t type, bool iip = false, bool tme = false, bool abe = false)
{
  return type | uint64_t{iip} << 3 | uint64_t{tme} << 4 | uint64_t{abe} << 6 | uint64_t{tme} << 8;
}

uint64_t Tex0(uint32_t tbp, uint32_t tbw, uint32_t tw, uint32_t th)
{
  return tbp | uint64_t{tbw} << 14 | uint64_t{tw} << 26 | uint64_t{th} << 30 | uint64_t{1} << 34;
}

uint64_t Rgba(uint32_t c)
{
  return c | uint64_t{0x3F800000} << 32;
}

class Scene
{
public:
  void Set(uint8_t reg, uint64_t value) { writes.push_back({reg, value}); }
  void Vertex(int x, int y, uint32_t colour, uint32_t z = 0, int u = 0, int v = 0)
  {
    Set(kRgbaq, Rgba(colour));
    Set(kUv, static_cast<uint64_t>(u * 16) | static_cast<uint64_t>(v * 16) << 16);
    Set(kXyz2, XyzReg(static_cast<uint16_t>(x * 16), static_cast<uint16_t>(y * 16), z));
  }
  GifStream Stream() const
  {
    GifStream s;
    s.Writes(writes);
    return s;
  }
  std::vector<std::pair<uint8_t, uint64_t>> writes;
};

// Flat and gouraud sprites, strips and fans, blended and depth-tested draws, textured sprites from
// an uploaded texture and from a texture an earlier draw rendered.
GifStream BuildScene()
{
  GifStream s;
  std::vector<uint8_t> texels = RandomBytes(64 * 64 * 4, 7);
  AppendUpload(s, 0x3000, 1, 0, 0, 0, 64, 64, texels);

  Scene d;
  d.Set(kFrame, Frame(0, 10, 0));
  d.Set(kZbuf, 0x100);
  d.Set(kScissor, Scissor(0, 639, 0, 447));
  d.Set(kXyOffset, 0);
  d.Set(kTest, 0);
  d.Set(kAlpha, 0x44);  // (Cs - Cd) * As + Cd
  for (int i = 0; i < 24; i++)
  {
    d.Set(kPrim, Prim(6));
    d.Vertex(i * 23 % 600, i * 17 % 400, 0x80102030u + static_cast<uint32_t>(i) * 0x0a0b0c);
    // A flat sprite takes the colour of its second vertex.
    d.Vertex(i * 23 % 600 + 40, i * 17 % 400 + 37, 0x80102030u + static_cast<uint32_t>(i) * 0x0a0b0c);
  }
  d.Set(kPrim, Prim(4, true));
  for (int i = 0; i < 12; i++)
    d.Vertex(20 + i * 40, 100 + (i & 1) * 90, 0x40000000u | static_cast<uint32_t>(i) * 0x151515);
  d.Set(kPrim, Prim(5, true, false, true));
  d.Vertex(320, 300, 0x80FFFFFF);
  for (int i = 0; i < 9; i++)
    d.Vertex(320 + (i * 73 % 200) - 100, 200 + i * 25, 0x60000000u | static_cast<uint32_t>(i) * 0x1F0F07);
  // Depth: written by the first sprite, passed by the nearer one only where they overlap.
  d.Set(kZbuf, 0x100);
  d.Set(kTest, uint64_t{1} << 16 | uint64_t{2} << 17);
  d.Set(kPrim, Prim(6));
  d.Vertex(100, 320, 0, 1000);
  d.Vertex(220, 420, 0x800000FF, 1000);
  d.Vertex(160, 300, 0, 500);
  d.Vertex(300, 440, 0x8000FF00, 500);
  d.Vertex(180, 310, 0, 2000);
  d.Vertex(260, 400, 0x80FF0000, 2000);
  d.Set(kTest, 0);
  // Textured sprites from the upload.
  d.Set(kTex0, Tex0(0x3000, 1, 6, 6));
  d.Set(kPrim, Prim(6, false, true));
  d.Vertex(400, 20, 0x80808080, 0, 0, 0);
  d.Vertex(528, 148, 0x80808080, 0, 64, 64);
  // Render into a 64-pixel buffer, then sample it while that draw may still be queued.
  d.Set(kFrame, Frame(0x60, 1, 0));
  d.Set(kPrim, Prim(4, true));
  d.Vertex(0, 0, 0x80FF0000);
  d.Vertex(64, 0, 0x8000FF00);
  d.Vertex(0, 64, 0x800000FF);
  d.Vertex(64, 64, 0x80FFFFFF);
  d.Set(kFrame, Frame(0, 10, 0));
  d.Set(kTexFlush, 0);
  d.Set(kTex0, Tex0(0x60 << 5, 1, 6, 6));
  d.Set(kPrim, Prim(6, false, true, true));
  d.Vertex(300, 10, 0x80808080, 0, 0, 0);
  d.Vertex(428, 74, 0x80808080, 0, 64, 64);
  s.Append(d.Stream());
  return s;
}

// Holds submitted packets until the renderer waits, then draws them in order on the calling
// thread: every wait is counted, and a packet drawn after something it should have preceded
// shows in local memory.
class HoldingRasterizer final : public IRasterizer
{
public:
  void SubmitDraw(const GSRingHeap::SharedPtr<GSRasterizerData>& data) override { held.push_back(data); }
  void WaitForIdle() override
  {
    if (held.empty())
      return;
    waits++;
    for (const auto& p : held)
      drawer.SubmitDraw(p);
    held.clear();
  }
  bool IsIdle() override { return held.empty(); }
  int32_t TakePixelCount(bool reset) override { return drawer.TakePixelCount(reset); }

  GSSingleRasterizer drawer;
  std::vector<GSRingHeap::SharedPtr<GSRasterizerData>> held;
  int waits = 0;
};

class SW_SUITE(RendererThreads) : public SWLevelTest
{
protected:
  void SetUp() override
  {
    SWLevelTest::SetUp();
    if (IsSkipped())
      return;
    saved_options_ = g_gs_active_options;
    saved_renderer_ = g_gs_renderer_type;
    g_gs_active_options = VemuxConfig::GraphicsOptions{};
    g_gs_renderer_type = GSRendererType::Software;
    FillVertexConverters();
  }
  void TearDown() override
  {
    gs.reset();
    g_gs_active_options = saved_options_;
    g_gs_renderer_type = saved_renderer_;
  }
  void Open(int threads)
  {
    gs.reset();
    gs = std::make_unique<GSRendererSW>(threads);
    gs->regs = &privileged_;
    std::memset(gs->mem.storage, 0, kGSLocalMemorySize);
  }
  // A renderer whose draws wait in a HoldingRasterizer.
  HoldingRasterizer& OpenHolding()
  {
    Open(0);
    auto holding = std::make_unique<HoldingRasterizer>();
    HoldingRasterizer& r = *holding;
    gs->rasterizer = std::move(holding);
    return r;
  }
  void Send(const GifStream& s) { gs->TransferPackets(s.data(), s.qwords()); }
  // Draws what the state machine still holds and waits for the workers.
  void Finish()
  {
    gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
    gs->WaitForRendering();
  }
  uint32_t Pixel32(uint32_t fbp, uint32_t fbw, int x, int y)
  {
    return g_gs_format_table[0].read_pixel(gs->mem, x, y, fbp << 5, fbw);
  }

  VemuxConfig::GraphicsOptions saved_options_;
  GSRendererType saved_renderer_{};
  GSPrivilegedRegs privileged_{};
  std::unique_ptr<GSRendererSW> gs;
};

TEST_F(SW_SUITE(RendererThreads), WorkerCountDoesNotChangeThePicture)
{
  const GifStream scene = BuildScene();
  std::vector<uint8_t> reference;
  for (int threads : {0, 1, 3, 7})
  {
    SCOPED_TRACE(threads);
    Open(threads);
    Send(scene);
    Finish();
    if (threads == 0)
    {
      reference.assign(gs->mem.storage, gs->mem.storage + kGSLocalMemorySize);
      // A flat sprite alone on its pixels holds its colour; the sampled render target is not
      // black.
      EXPECT_EQ(Pixel32(0, 10, 5, 5), 0x80102030u);
      EXPECT_NE(Pixel32(0, 10, 330, 20) & 0xFFFFFF, 0u);
      continue;
    }
    EXPECT_EQ(std::memcmp(reference.data(), gs->mem.storage, kGSLocalMemorySize), 0);
  }
}

TEST_F(SW_SUITE(RendererThreads), UploadAfterQueuedDrawLandsOnTop)
{
  // Per case: where the upload goes relative to the draw's frame (0x20 is the frame itself, 0x40
  // a page the draw never touches).
  for (uint32_t upload_fbp : {0x20u, 0x40u})
  {
    SCOPED_TRACE(upload_fbp);
    Open(3);
    Scene d;
    d.Set(kFrame, Frame(0x20, 1, 0));
    d.Set(kScissor, Scissor(0, 63, 0, 63));
    d.Set(kXyOffset, 0);
    d.Set(kTest, 0);
    d.Set(kPrim, Prim(6));
    d.Vertex(0, 0, 0x80112233);
    d.Vertex(64, 64, 0x80112233);
    GifStream s = d.Stream();
    AppendUpload(s, upload_fbp << 5, 1, 0, 0, 0, 8, 8, std::vector<uint8_t>(8 * 8 * 4, 0x5A));
    Send(s);
    Finish();
    EXPECT_EQ(Pixel32(upload_fbp, 1, 3, 3), 0x5A5A5A5Au);
    EXPECT_EQ(Pixel32(0x20, 1, 20, 20), 0x80112233u);
  }
}

// A 64-pixel 32-bit frame at page 0, depth neither tested nor written.
Scene SmallFrame()
{
  Scene d;
  d.Set(kFrame, Frame(0, 1, 0));
  d.Set(kZbuf, 0x100 | uint64_t{1} << 32);
  d.Set(kScissor, Scissor(0, 63, 0, 63));
  d.Set(kXyOffset, 0);
  d.Set(kTest, 0);
  return d;
}

TEST_F(SW_SUITE(RendererThreads), DrawsWaitOnlyForPageConflicts)
{
  constexpr uint32_t kRed = 0x800000FF, kBlue = 0x80FF0000;
  struct Case
  {
    const char* what;
    void (*build)(Scene& d);
    int waits;
    uint32_t pixel_at_4_4;  // of the 64-pixel frame at page 0
  };
  const Case cases[] = {
    {"two draws into the same frame",
     [](Scene& d) {
       d.Set(kPrim, Prim(6));
       d.Vertex(0, 0, kRed);
       d.Vertex(32, 32, kRed);
       d.Set(kAlpha, 0x44);  // another state, another draw
       d.Set(kPrim, Prim(6));
       d.Vertex(0, 0, kBlue);
       d.Vertex(16, 16, kBlue);
     },
     0, kBlue},
    {"a texture a queued draw renders",
     [](Scene& d) {
       d.Set(kFrame, Frame(0x20, 1, 0));
       d.Set(kPrim, Prim(6));
       d.Vertex(0, 0, kRed);
       d.Vertex(64, 32, kRed);
       d.Set(kFrame, Frame(0, 1, 0));
       d.Set(kTex0, Tex0(0x20 << 5, 1, 4, 4) | uint64_t{1} << 35);  // decal
       d.Set(kPrim, Prim(6, false, true));
       d.Vertex(0, 0, 0, 0, 0, 0);
       d.Vertex(16, 16, 0, 0, 16, 16);
     },
     1, kRed},
    {"a frame on a queued draw's depth pages",
     [](Scene& d) {
       d.Set(kZbuf, 0x20);
       d.Set(kTest, uint64_t{1} << 16 | uint64_t{1} << 17);
       d.Set(kPrim, Prim(6));
       d.Vertex(0, 0, kBlue, 0x1234);
       d.Vertex(64, 32, kBlue, 0x1234);
       d.Set(kTest, 0);
       d.Set(kFrame, Frame(0x20, 1, 0));
       d.Set(kPrim, Prim(6));
       d.Vertex(0, 0, kRed);
       d.Vertex(8, 8, kRed);
     },
     1, kBlue},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    HoldingRasterizer& r = OpenHolding();
    Scene d = SmallFrame();
    c.build(d);
    Send(d.Stream());
    gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
    EXPECT_EQ(r.waits, c.waits);
    Finish();
    EXPECT_EQ(Pixel32(0, 1, 4, 4), c.pixel_at_4_4);
  }
}

TEST_F(SW_SUITE(RendererThreads), TransfersWaitOnlyForPagesQueuedDrawsUse)
{
  // A queued draw renders into page 0 and samples the texture at block 0x800 (page 0x40).
  Scene d = SmallFrame();
  d.Set(kTex0, Tex0(0x800, 1, 4, 4) | uint64_t{1} << 35);
  d.Set(kPrim, Prim(6, false, true));
  d.Vertex(0, 0, 0, 0, 0, 0);
  d.Vertex(16, 16, 0, 0, 16, 16);
  GIFRegBITBLTBUF texture{};
  texture.SBP = texture.DBP = 0x800;
  texture.SBW = texture.DBW = 1;
  GIFRegBITBLTBUF frame{};
  frame.SBP = frame.DBP = 0;
  frame.SBW = frame.DBW = 1;
  GIFRegBITBLTBUF elsewhere{};
  elsewhere.SBP = elsewhere.DBP = 0x1000;
  elsewhere.SBW = elsewhere.DBW = 1;
  const GSRect area{0, 0, 16, 16};

  struct Case
  {
    const char* what;
    bool write;
    const GIFRegBITBLTBUF* blit;
    int waits;
  };
  const Case cases[] = {
    {"write into the texture", true, &texture, 1},
    {"read of the texture", false, &texture, 0},
    {"read of the frame", false, &frame, 1},
    {"write elsewhere", true, &elsewhere, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    HoldingRasterizer& r = OpenHolding();
    Send(d.Stream());
    gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
    ASSERT_EQ(r.held.size(), 1u);
    if (c.write)
      gs->OnLocalMemoryWritten(*c.blit, area);
    else
      gs->OnLocalMemoryRead(*c.blit, area, false);
    EXPECT_EQ(r.waits, c.waits);
    Finish();
  }
  // With nothing queued no transfer waits.
  HoldingRasterizer& r = OpenHolding();
  gs->OnLocalMemoryWritten(frame, area);
  gs->OnLocalMemoryRead(frame, area, false);
  EXPECT_EQ(r.waits, 0);
}

TEST_F(SW_SUITE(RendererThreads), WaitsCountTheFillOnceAndIdleWaitsCountNoSyncPoint)
{
  for (int threads : {0, 3})
  {
    SCOPED_TRACE(threads);
    Open(threads);
    Scene d = SmallFrame();
    d.Set(kPrim, Prim(6));
    d.Vertex(0, 0, 0x80102030);
    d.Vertex(64, 64, 0x80102030);
    const double fill = g_gs_perf_counters.counters[GSPerfCounters::kTextureCopies];
    Send(d.Stream());
    Finish();
    EXPECT_EQ(g_gs_perf_counters.counters[GSPerfCounters::kTextureCopies] - fill, 64.0 * 64.0);
    EXPECT_EQ(gs->rasterizer->TakePixelCount(true), 0) << "the wait took the count";
    const double sync_points = g_gs_perf_counters.counters[GSPerfCounters::kTextureUploads];
    EXPECT_TRUE(gs->rasterizer->IsIdle());
    gs->rasterizer->WaitForIdle();
    EXPECT_EQ(g_gs_perf_counters.counters[GSPerfCounters::kTextureUploads], sync_points);
  }
}

std::string g_assertion_text;

AssertionChoice RecordAndIgnore(const char* text)
{
  g_assertion_text = text;
  return AssertionChoice::Ignore;
}

TEST_F(SW_SUITE(RendererThreads), AnUnknownPrimitiveClassIsReportedAndNotDrawn)
{
  Open(0);
  const AssertionPolicy previous = SetAssertionPolicy(RecordAndIgnore);
  g_assertion_text.clear();
  const int32_t packets = g_sw_packet_id;
  gs->vertex_trace.prim_class = 4;
  gs->Draw();
  SetAssertionPolicy(previous);
  EXPECT_NE(g_assertion_text.find("Unknown primitive class."), std::string::npos) << g_assertion_text;
  EXPECT_EQ(g_sw_packet_id, packets) << "no packet was made";
}

TEST_F(SW_SUITE(RendererThreads), CullsByItsOwnPixelsAtAnyUpscale)
{
  g_gs_active_options.upscale_multiplier = 2.0f;
  Open(0);
  EXPECT_EQ(gs->native_scale, 1);
}

TEST_F(SW_SUITE(RendererThreads), FrontEndChoiceAndBandOwners)
{
  EXPECT_NE(dynamic_cast<GSSingleRasterizer*>(GSRasterizerList::Create(0).get()), nullptr);
  EXPECT_NE(dynamic_cast<GSSingleRasterizer*>(GSRasterizerList::Create(-1).get()), nullptr);
  std::unique_ptr<IRasterizer> one = GSRasterizerList::Create(1);
  ASSERT_NE(dynamic_cast<GSRasterizerList*>(one.get()), nullptr);
  EXPECT_EQ(static_cast<GSRasterizerList*>(one.get())->WorkerCount(), 1);
  EXPECT_TRUE(one->IsIdle());
  EXPECT_EQ(one->TakePixelCount(true), 0);
  // Bands are dealt out to the workers in turn.
  std::unique_ptr<IRasterizer> four = GSRasterizerList::Create(4);
  auto* list = static_cast<GSRasterizerList*>(four.get());
  for (uint32_t band : {0u, 1u, 5u, 127u})
    EXPECT_EQ(list->BandOwner(band), band % 4);
  // More workers than a band-table byte can name are clamped.
  EXPECT_EQ(GSRasterizerList::ClampWorkerCount(255), 255);
  EXPECT_EQ(GSRasterizerList::ClampWorkerCount(256), 256);
  EXPECT_EQ(GSRasterizerList::ClampWorkerCount(1000), GSRasterizerList::kMaxWorkers);
}

TEST_F(SW_SUITE(RendererThreads), SelectedDrawDumpsItsTargetsBeforeAndAfterIt)
{
  GSScratchDirectory dir;
  // 16 x 16 texels at block 0x800; a 64-pixel frame at page 0 with a 32-bit depth buffer at page
  // 0x20. Draw 1 fills both, draw 2 (the one selected) puts the texture and a nearer depth at
  // (8, 8)-(24, 24).
  const std::vector<uint8_t> texels = RandomBytes(16 * 16 * 4, 3);
  GifStream s;
  AppendUpload(s, 0x800, 1, GSPsm::C_32, 0, 0, 16, 16, texels);
  Scene d;
  d.Set(kFrame, Frame(0, 1, 0));
  d.Set(kZbuf, 0x20);
  d.Set(kScissor, Scissor(0, 63, 0, 63));
  d.Set(kXyOffset, 0);
  d.Set(kTest, uint64_t{1} << 16 | uint64_t{1} << 17);  // depth always passes and is written
  d.Set(kPrim, Prim(6));
  d.Vertex(0, 0, 0x80405060, 0x1234);
  d.Vertex(64, 64, 0x80405060, 0x1234);
  d.Set(kTex0, Tex0(0x800, 1, 4, 4));
  d.Set(kPrim, Prim(6, false, true));
  d.Vertex(8, 8, 0x80808080, 0x5678, 0, 0);
  d.Vertex(24, 24, 0x80808080, 0x5678, 16, 16);
  s.Append(d.Stream());

  Open(2);
  g_gs_active_options.DumpGSData = 1;
  g_gs_active_options.SaveRT = 1;
  g_gs_active_options.SaveDepth = 1;
  g_gs_active_options.SaveTexture = 1;
  g_gs_active_options.SWDumpDirectory = dir.Path().string();
  g_gs_active_options.SaveDrawStart = static_cast<int32_t>(g_gs_draw_number + 2);
  g_gs_active_options.SaveDrawCount = 1;
  const unsigned long long draw = g_gs_draw_number + 2;
  Send(s);
  Finish();

  const auto name = [&](const char* what, unsigned block, const char* psm) {
    char text[96];
    std::snprintf(text, sizeof(text), "%05llu_f%05u_%s_%05x_%s.png", draw, g_gs_perf_counters.total_frames, what,
                  block, psm);
    return std::string(text);
  };
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    written.insert(entry.path().filename().string());
  EXPECT_EQ(written, (std::set<std::string>{name("itex0", 0x800, "C_32"), name("itexraw", 0x800, "C_32"),
                                            name("rt0", 0, "C_32"),
                                            name("rt1", 0, "C_32"), name("rz0", 0x400, "Z_32"),
                                            name("rz1", 0x400, "Z_32")}));

  // The images reach from (0, 0) to the draw's bounding box, whose right and bottom lie one past
  // the last pixel column and row the sprite's corners name (25 x 25): draw 1 finished before,
  // draw 2 finished after.
  EXPECT_EQ(GSImageTool::Header(dir.File(name("rt0", 0, "C_32"))), "2 8 25 25");
  const auto expected = [&](bool after, bool depth) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 25; y++)
      for (int x = 0; x < 25; x++)
      {
        const bool inside = after && x >= 8 && y >= 8 && x < 24 && y < 24;
        uint32_t v = depth ? (inside ? 0x5678u : 0x1234u) : 0x80405060u;
        if (inside && !depth)
          std::memcpy(&v, &texels[static_cast<size_t>((y - 8) * 16 + (x - 8)) * 4], 4);
        rgb.insert(rgb.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
      }
    return rgb;
  };
  EXPECT_EQ(GSImageTool::Samples(dir.File(name("rt0", 0, "C_32")), "rgb", "char"), expected(false, false));
  EXPECT_EQ(GSImageTool::Samples(dir.File(name("rt1", 0, "C_32")), "rgb", "char"), expected(true, false));
  EXPECT_EQ(GSImageTool::Samples(dir.File(name("rz0", 0x400, "Z_32")), "rgb", "char"), expected(false, true));
  EXPECT_EQ(GSImageTool::Samples(dir.File(name("rz1", 0x400, "Z_32")), "rgb", "char"), expected(true, true));
  std::vector<uint8_t> texture_rgb;
  for (size_t i = 0; i < texels.size(); i += 4)
    texture_rgb.insert(texture_rgb.end(), {texels[i], texels[i + 1], texels[i + 2]});
  EXPECT_EQ(GSImageTool::Samples(dir.File(name("itexraw", 0x800, "C_32")), "rgb", "char"), texture_rgb);
}

// Hands out a processor list and records what the workers register.
class WorkerLinks final : public GSRendererLinks
{
public:
  std::vector<uint32_t> SoftwareRendererProcessors() override { return processors; }
  void ResetGSWorkerThreads(uint32_t count) override
  {
    std::lock_guard lock(mutex);
    resets.push_back(count);
  }
  void SetGSWorkerThread(uint32_t index, Threading::OSThreadHandle handle) override
  {
    std::lock_guard lock(mutex);
    registered[index] = handle.HasHandle();
  }

  std::vector<uint32_t> processors;
  std::mutex mutex;
  std::vector<uint32_t> resets;
  std::map<uint32_t, bool> registered;
};

// The processors each thread of this process named `prefix`... may run on, by name.
std::map<std::string, std::vector<int>> ThreadAffinities(const std::string& prefix)
{
  std::map<std::string, std::vector<int>> found;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
  {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.rfind(prefix, 0) != 0)
      continue;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(std::stoi(task.path().filename().string()), sizeof(set), &set) != 0)
      continue;
    std::vector<int>& cpus = found[name];
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
      if (CPU_ISSET(cpu, &set))
        cpus.push_back(cpu);
  }
  return found;
}

TEST_F(SW_SUITE(RendererThreads), WorkersNameAndPinThemselvesAndRegister)
{
  cpu_set_t own;
  ASSERT_EQ(sched_getaffinity(0, sizeof(own), &own), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < 64; cpu++)
    if (CPU_ISSET(cpu, &own))
      allowed.push_back(cpu);
  if (allowed.size() < 2)
    GTEST_SKIP() << "needs two processors";
  const std::vector<uint32_t> two{static_cast<uint32_t>(allowed[1]), static_cast<uint32_t>(allowed[0])};

  struct Case
  {
    const char* what;
    bool pinning;
    std::vector<uint32_t> processors;
    bool pinned;
    bool warned;
  };
  const Case cases[] = {
    {"pinned in list order", true, two, true, false},
    {"list shorter than the workers", true, {two[0]}, false, true},
    {"pinning off", false, two, false, false},
  };
  const bool saved_pinning = g_emulator_config.EnableThreadPinning;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    WorkerLinks links;
    links.processors = c.processors;
    GSSetRendererLinks(&links);
    g_emulator_config.EnableThreadPinning = c.pinning;
    {
      LogRecorder log;
      std::unique_ptr<IRasterizer> list = GSRasterizerList::Create(2);
      const std::map<std::string, std::vector<int>> threads = ThreadAffinities("GS-SW-");
      ASSERT_EQ(threads.size(), 2u);
      for (int j = 0; j < 2; j++)
      {
        const std::vector<int>& cpus = threads.at("GS-SW-" + std::to_string(j));
        if (c.pinned)
          EXPECT_EQ(cpus, std::vector<int>{static_cast<int>(c.processors[static_cast<size_t>(j)])});
        else
          EXPECT_EQ(cpus, allowed);
      }
      EXPECT_EQ(log.Text().find("Not pinning SW threads, we need 2 processors, but only have 1") !=
                  std::string::npos,
                c.warned)
        << log.Text();
      EXPECT_EQ(log.Text().find("Pinning GS thread 1 to CPU " + std::to_string(two[1])) != std::string::npos,
                c.pinned);
      std::lock_guard lock(links.mutex);
      EXPECT_EQ(links.resets, std::vector<uint32_t>{2});
      EXPECT_EQ(links.registered, (std::map<uint32_t, bool>{{0, true}, {1, true}}));
    }
    // The records go with the workers.
    EXPECT_EQ(links.resets, (std::vector<uint32_t>{2, 0}));
    // A joined thread leaves the process's task list a moment after the join returns.
    EXPECT_TRUE(Eventually([] { return ThreadAffinities("GS-SW-").empty(); }));
    GSSetRendererLinks(nullptr);
  }
  g_emulator_config.EnableThreadPinning = saved_pinning;
}

} // namespace
} // namespace VEMUX_ISA
