// The graphics hotkeys over a GS the entry layer opened on the GS thread, with the hardware renderer
// on the processor's Vulkan driver: the screenshot hotkey writes a PNG of the current frame, read
// back by ImageMagick, and the upscale hotkeys change the renderer's scale.
#include "gs/GSHotkeyByName.h"
#include "gs/GSScratchDirectory.h"
#include "gs/Renderers/Common/FakeMTGSLinks.h"
#include "gs/Renderers/Common/ToolRun.h"
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include <filesystem>
#include <string>

namespace {

// The GS thread's links into the entry layer itself; the rest as recorded.
class EntryLayerThreadLinks final : public FakeMTGSLinks
{
public:
  bool GSopen(const VemuxConfig::GraphicsOptions& options, GSRendererType renderer, GSPrivilegedRegs* regs,
              GSVSyncMode vsync_mode, bool allow_present_throttle) override
  {
    return ::GSopen(options, renderer, regs, vsync_mode, allow_present_throttle);
  }
  void GSTearDown() override { ::GSTearDown(); }
  void GSvsync(uint32_t field, bool registers_written) override { ::GSvsync(field, registers_written); }
  void GSUpdateConfig(const VemuxConfig::GraphicsOptions& options) override { ::GSUpdateConfig(options); }
};

class HotkeysVK : public RendererDifferentialTest
{
protected:
  void SetUp() override
  {
    RendererDifferentialTest::SetUp();
    if (HasFatalFailure())
      return;
    m_saved_config = g_emulator_config;
    m_saved_snapshots = EmuFolders::Snapshots;
    EmuFolders::Snapshots = snapshots.Path().string();
    g_emulator_config.GS = options;
    g_emulator_config.GS.Renderer = GSRendererType::Vulkan;
    g_emulator_config.GS.upscale_multiplier = 1.0f;
    g_emulator_config.GS.ScreenshotFormat = 0; // PNG
    g_emulator_config.GS.ScreenshotSize = 2;   // the output's own size
    links.ee_regs = DisplayFrameRegs(kBw, GSPsm::C_32, 448);
    MTGS::SetLinks(&links);
  }
  void TearDown() override
  {
    MTGS::CloseGSThread();
    MTGS::SetLinks(nullptr);
    GSRenderer::JoinScreenshotThreads();
    EmuFolders::Snapshots = m_saved_snapshots;
    g_emulator_config = m_saved_config;
    RendererDifferentialTest::TearDown();
  }

  // Pressed and let go, then whatever it queued is worked off by the GS thread.
  static void Tap(const char* name)
  {
    GSHotkeyByName(name).handler(1);
    GSHotkeyByName(name).handler(0);
    MTGS::WaitGS(false, false, false);
  }
  // The renderer's scale, read on the GS thread.
  static float RendererScale()
  {
    float scale = 0.0f;
    MTGS::QueueGSThreadCall([&scale] { scale = g_active_gs_renderer->GetUpscaleFactor(); });
    MTGS::WaitGS(false, false, false);
    return scale;
  }

  GSScratchDirectory snapshots;
  EntryLayerThreadLinks links;

private:
  VemuxConfig m_saved_config;
  std::string m_saved_snapshots;
};

} // namespace

TEST_F(HotkeysVK, TheScreenshotHotkeyWritesThePictureAndTheUpscaleHotkeysRescaleTheRenderer)
{
  ASSERT_TRUE(MTGS::StartThread());
  // A frame of one colour, shown.
  std::vector<uint8_t> picture(size_t{kWidth} * 448 * 4);
  for (size_t i = 0; i < picture.size(); i += 4)
    picture[i] = 0x20, picture[i + 1] = 0x80, picture[i + 2] = 0xC0, picture[i + 3] = 0x80;
  GifStream s;
  AppendUpload(s, 0, kBw, GSPsm::C_32, 0, 0, kWidth, 448, picture);
  MTGS::QueueGSThreadCall([&s] { GSTransferGif(s.data(), s.qwords()); });
  MTGS::QueueVsync(true);
  MTGS::WaitGS(false, false, false);

  Tap("Screenshot");
  MTGS::QueueVsync(true);
  MTGS::WaitGS(false, false, false);
  GSRenderer::JoinScreenshotThreads();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(snapshots.Path()))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".png");
  // The output's size (progressive: 224 lines of the 448 half-lines shown), and its colour.
  GSSize output{0, 0};
  MTGS::QueueGSThreadCall([&output] { output = g_active_gs_renderer->GetLastInternalSize(); });
  MTGS::WaitGS(false, false, false);
  EXPECT_EQ(output.width, 640);
  EXPECT_EQ(output.height, 224);
  const ToolResult read = RunTool("identify -format '%w %h %[fx:int(255*p{320,112}.r+0.5)] "
                                  "%[fx:int(255*p{320,112}.g+0.5)] %[fx:int(255*p{320,112}.b+0.5)]' '" +
                                  files[0].string() + "'");
  ASSERT_EQ(read.status, 0);
  EXPECT_EQ(read.output, std::to_string(output.width) + " " + std::to_string(output.height) + " 32 128 192");

  EXPECT_EQ(RendererScale(), 1.0f);
  Tap("IncreaseUpscaleMultiplier");
  EXPECT_EQ(g_emulator_config.GS.upscale_multiplier, 2.0f);
  EXPECT_EQ(RendererScale(), 2.0f);
  Tap("DecreaseUpscaleMultiplier");
  EXPECT_EQ(RendererScale(), 1.0f);
}
