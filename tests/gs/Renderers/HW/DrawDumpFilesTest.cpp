// The files a selected hardware draw writes over the recording device: the textures it reads, its
// targets before and after it and its draw description, under names that carry the draw's
// buffers (images are PNG files, their names' extensions replaced); read back through ImageMagick.
#include "gs/GSImageTool.h"
#include "gs/GSScratchDirectory.h"
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

namespace {

constexpr uint32_t kDumpTbp = 0x2800, kClut = 0x3000;
constexpr uint64_t kTbw1 = uint64_t{1} << 14;
// Depth at page 0x90 (block 0x1200), after the frame and clear of the textures, written by every
// pixel.
constexpr uint64_t kZbuf = 0x90 | uint64_t{GSPsm::Z_32} << 24;

class DrawDumpFilesTest : public RendererTest
{
protected:
  DrawDumpFilesTest() : driver(*MakeRenderer<GSRendererHW>())
  {
    RefreshCircuits();
    VemuxConfig::GraphicsOptions& o = g_gs_active_options;
    o.DumpGSData = o.SaveRT = o.SaveDepth = o.SaveTexture = o.SaveHWConfig = 1;
    o.SaveDrawStart = o.SaveFrameStart = 0;
    o.SaveDrawCount = o.SaveFrameCount = -1;
    o.SaveDrawBy = o.SaveFrameBy = 1;
    o.SWDumpDirectory = o.HWDumpDirectory = dir.Path().string();
    g_gs_perf_counters.Clear();
    hw().m_device_draw_hook = [this](const GSRendererHW::DeviceDrawTargets& t) {
      driver.draws.push_back(t);
      draw_number = static_cast<long long>(g_gs_draw_number);
    };
  }
  ~DrawDumpFilesTest() override { g_gs_active_options = VemuxConfig::GraphicsOptions{}; }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }

  // The names of the files in the dump folder.
  std::set<std::string> Files() const
  {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      names.insert(entry.path().filename().string());
    return names;
  }
  void RemoveFiles()
  {
    for (const std::string& name : Files())
      std::filesystem::remove(dir.File(name));
  }
  // The saved image's pixels as RGB bytes.
  std::vector<uint8_t> Rgb(const std::string& name) const
  {
    return GSImageTool::Samples(dir.File(name), "rgb", "char");
  }
  std::string Size(const std::string& name) const
  {
    return GSImageTool::Run("identify -format '%w %h' '" + dir.File(name) + "'");
  }

  // A 64 x 64 sprite at (16, 16) reading the whole 16 x 16 texture of `tex0`.
  void TexturedSprite(uint64_t tex0, uint64_t clamp)
  {
    driver.Write({{DrawReg::TEX0, tex0}, {DrawReg::CLAMP, clamp}});
    TestVertex a{Px(16), Px(16)}, b{Px(80), Px(80)};
    b.u = b.v = 16 * 16;
    a.z = b.z = 5;
    driver.Draw(GSPrimType::Sprite | kTME | kFST, {a, b});
  }

  GSScratchDirectory dir;
  HWDrawDriver driver;
  long long draw_number = -1;
};

} // namespace

TEST_F(DrawDumpFilesTest, ATexturedDrawWritesItsTextureTargetsAndDescriptionBeforeAndAfter)
{
  std::vector<uint8_t> texels = RandomBytes(16 * 16 * 4, 5);
  GifStream upload;
  AppendUpload(upload, kDumpTbp, 1, GSPsm::C_32, 0, 0, 16, 16, texels);
  driver.Send(upload);
  driver.SetUp(Frame(0, 10, GSPsm::C_32), kZbuf, DepthTest(1));
  // Clamp in U, repeat in V; the region fields, unused by these modes, still name the file.
  TexturedSprite(Tex0Reg(4, 4, GSPsm::C_32, 1, 1) | kDumpTbp | kTbw1, ClampReg(1, 0, 3, 12, 5, 10));
  ASSERT_EQ(driver.draws.size(), 1u);
  const GSRendererHW::DeviceDrawTargets& t = driver.draws[0];
  ASSERT_NE(t.rt, nullptr);
  ASSERT_NE(t.ds, nullptr);

  const long long n = draw_number;
  const std::string itex = fmt::format("{:05}_f00000_itex_gs_02800(02800)_C_32_10_03_0c_05_0a.png", n);
  const std::string rt0 = fmt::format("{:05}_f00000_rt0_00000_(00000)_C_32.png", n);
  const std::string rz0 = fmt::format("{:05}_f00000_rz0_01200_(01200)_Z_32.png", n);
  const std::string config = fmt::format("{:05}_hwconfig.txt", n);
  const std::string rt1 = fmt::format("{:05}_f00000_rt1_00000_(00000)_C_32.png", n);
  const std::string rz1 = fmt::format("{:05}_f00000_rz1_01200_Z_32.png", n);
  EXPECT_EQ(Files(), (std::set<std::string>{itex, rt0, rz0, config, rt1, rz1}));

  // The texture as uploaded.
  const std::vector<uint8_t> rgb = Rgb(itex);
  ASSERT_EQ(rgb.size(), 16u * 16 * 3);
  for (size_t i = 0; i < 16 * 16; i++)
  {
    for (size_t c = 0; c < 3; c++)
      ASSERT_EQ(rgb[i * 3 + c], texels[i * 4 + c]) << "texel " << i;
  }
  // The targets at their texture sizes.
  const std::string rt_size = fmt::format("{} {}", t.rt->texture->GetWidth(), t.rt->texture->GetHeight());
  const std::string ds_size = fmt::format("{} {}", t.ds->texture->GetWidth(), t.ds->texture->GetHeight());
  EXPECT_EQ(Size(rt0), rt_size);
  EXPECT_EQ(Size(rt1), rt_size);
  EXPECT_EQ(Size(rz0), ds_size);
  EXPECT_EQ(Size(rz1), ds_size);
  // The description as submitted: the sprite widened by a pixel on every side.
  const std::string text = GSScratchDirectory::Read(dir.File(config));
  EXPECT_NE(text.find("drawarea: [15, 15, 81, 81]"), std::string::npos) << text;
}

TEST_F(DrawDumpFilesTest, APaletteTextureAndATargetReadAsATextureAreNamedByWhatTheyAre)
{
  g_gs_active_options.paltex = 1;
  GifStream upload;
  const std::vector<uint8_t> clut = RandomBytes(256 * 4, 7);
  AppendUpload(upload, kDumpTbp, 1, GSPsm::P_8, 0, 0, 16, 16, RandomBytes(16 * 16, 6));
  AppendUpload(upload, kClut, 1, GSPsm::C_32, 0, 0, 16, 16, clut);
  driver.Send(upload);
  driver.SetUp(Frame(0, 10, GSPsm::C_32), kZbuf, DepthTest(1));
  const uint64_t p8 = Tex0Reg(4, 4, GSPsm::P_8, 1, 1) | kDumpTbp | kTbw1 | uint64_t{kClut} << 37 | uint64_t{1} << 61;
  TexturedSprite(p8, ClampReg(1, 1));
  ASSERT_EQ(driver.draws.size(), 1u);
  const long long n = draw_number;
  const std::string itpx = fmt::format("{:05}_f00000_itpx_03000_C_32.png", n);
  ASSERT_EQ(Files().count(itpx), 1u) << "files: " << testing::PrintToString(Files());
  // The palette's 256 entries in order; a CSM1 CLUT of 32-bit entries swaps bits 3 and 4 of the
  // entry number against its place in the 16 x 16 image.
  const std::vector<uint8_t> rgb = Rgb(itpx);
  ASSERT_EQ(rgb.size(), 256u * 3);
  for (uint32_t e = 0; e < 256; e++)
  {
    const uint32_t p = (e & ~0x18u) | (e & 0x08u) << 1 | (e & 0x10u) >> 1;
    for (uint32_t c = 0; c < 3; c++)
      ASSERT_EQ(rgb[e * 3 + c], clut[p * 4 + c]) << "entry " << e;
  }

  // The frame drawn above read as the texture of a draw into another frame.
  RemoveFiles();
  driver.Write({{DrawReg::FRAME, Frame(0x1C0, 2, GSPsm::C_32)}});
  TexturedSprite(Tex0Reg(4, 4, GSPsm::C_32, 1, 1) | uint64_t{10} << 14, ClampReg(1, 1));
  ASSERT_EQ(driver.draws.size(), 2u);
  const std::string itex = fmt::format("{:05}_f00000_itex_tgt_00000(00000)_C_32_11_00_00_00_00.png", draw_number);
  EXPECT_EQ(Files().count(itex), 1u) << "files: " << testing::PrintToString(Files());
  EXPECT_EQ(Files().count(fmt::format("{:05}_f00000_rt1_03800_(03800)_C_32.png", draw_number)), 1u);
}

TEST_F(DrawDumpFilesTest, OnlySelectedDrawsWriteFilesAndEachKindHasItsOwnOption)
{
  driver.SetUp(Frame(0, 10, GSPsm::C_32), kZbuf, DepthTest(1));
  struct Case
  {
    const char* name;
    uint8_t rt, depth, config;
    int32_t start;  // draws from this one on are selected, relative to the next draw
    std::vector<std::string> kinds;
  };
  const Case cases[] = {
    {"everything", 1, 1, 1, 0, {"hwconfig", "rt0", "rt1", "rz0", "rz1"}},
    {"targets only", 1, 0, 0, 0, {"rt0", "rt1"}},
    {"depth only", 0, 1, 0, 0, {"rz0", "rz1"}},
    {"description only", 0, 0, 1, 0, {"hwconfig"}},
    {"not yet selected", 1, 1, 1, 1000, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    RemoveFiles();
    VemuxConfig::GraphicsOptions& o = g_gs_active_options;
    o.SaveRT = c.rt, o.SaveDepth = c.depth, o.SaveHWConfig = c.config;
    o.SaveDrawStart = static_cast<int32_t>(g_gs_draw_number) + c.start;
    driver.Sprite(0, 0, 64, 64, 5);
    std::vector<std::string> kinds;
    for (const std::string& name : Files())
    {
      for (const char* kind : {"hwconfig", "rt0", "rt1", "rz0", "rz1"})
      {
        if (name.find(kind) != std::string::npos)
          kinds.push_back(kind);
      }
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, c.kinds);
  }
}
