// The GS entry layer over recording devices: opening, reopening and closing in order, options
// updates, renderer switches, and the calls that feed and read the GS.
#include "GSStateFixture.h"
#include "gs/GSNtscDisplay.h"
#include "Renderers/Common/RecordingDevice.h"

#include "common/Error.h"
#include "common/LogRecorder.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFreezeData.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSAdapterEntry.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"
#include "vemux/IgnoredAssertions.h"

#include <cmath>
#include <cstring>

namespace {

// A device whose close tells what was still open, made by the Vulkan maker while a test runs.
class WatchedDevice final : public RecordingDevice
{
public:
  WatchedDevice() : RecordingDevice(8192) {}
  void CloseDevice() override
  {
    renderer_open_at_close = g_active_gs_renderer != nullptr;
    closes++;
    RecordingDevice::CloseDevice();
  }

  static inline int made = 0;
  static inline int closes = 0;
  static inline bool renderer_open_at_close = false;
  static inline bool fail_open = false;
  bool OpenDevice(GSVSyncMode mode, bool throttle) override
  {
    return !fail_open && RecordingDevice::OpenDevice(mode, throttle);
  }
};

std::unique_ptr<GSDevice> MakeWatchedDevice(Error*)
{
  WatchedDevice::made++;
  return std::make_unique<WatchedDevice>();
}

struct Message
{
  std::string key, text;
};
std::vector<Message> s_messages;

// UI set-up and teardown as the entry layer asks for them.
class UiLinks final : public GSRendererLinks
{
public:
  bool InitializeUi() override
  {
    steps.push_back("InitializeUi");
    return ui_ok;
  }
  void TeardownUi(bool clear_state) override { steps.push_back(clear_state ? "TeardownUi(clear)" : "TeardownUi"); }
  std::vector<std::string> steps;
  bool ui_ok = true;
};

class EntryLayer : public testing::Test
{
protected:
  EntryLayer() : m_saved(g_gs_active_options)
  {
    m_previous_maker = GSSetDeviceMaker(RenderAPI::Vulkan, MakeWatchedDevice);
    GSSetRendererLinks(&links);
    GSMessages::SetSink([](std::string_view key, std::string_view, std::string_view text, float) {
      s_messages.push_back({std::string(key), std::string(text)});
    });
    s_messages.clear();
    WatchedDevice::made = WatchedDevice::closes = 0;
    WatchedDevice::fail_open = false;
    options.Renderer = GSRendererType::Null;
    SetNtscDisplay(regs);
  }
  ~EntryLayer() override
  {
    GSTearDown();
    GSSetDeviceMaker(RenderAPI::Vulkan, m_previous_maker);
    GSSetRendererLinks(nullptr);
    GSMessages::SetSink(nullptr);
    g_gs_active_options = m_saved;
    g_gs_renderer_type = GSRendererType::Software;
  }

  bool Open(GSRendererType type = GSRendererType::Null, Error* error = nullptr)
  {
    return GSopen(options, type, &regs, GSVSyncMode::FIFO, true, error);
  }
  WatchedDevice& device() { return *static_cast<WatchedDevice*>(g_active_gs_device); }

  VemuxConfig::GraphicsOptions options;
  GSPrivilegedRegs regs{};
  UiLinks links;

private:
  VemuxConfig::GraphicsOptions m_saved;
  GSDeviceMaker m_previous_maker;
};

} // namespace

TEST_F(EntryLayer, OpensTheDeviceThenTheRendererAndClosesInReverse)
{
  options.CASMode = 2;
  ASSERT_TRUE(Open());
  EXPECT_EQ(WatchedDevice::made, 1);
  ASSERT_NE(g_active_gs_renderer, nullptr);
  EXPECT_EQ(GSCurrentRendererType(), GSRendererType::Null);
  EXPECT_EQ(g_gs_active_options.CASMode, 2) << "the options are the GS's own copy";
  EXPECT_EQ(g_active_gs_renderer->regs, &regs);
  EXPECT_EQ(g_active_gs_renderer->display.circuit[0].read_rect.right, 640) << "circuits come from the registers";
  EXPECT_EQ(device().GetVSyncMode(), GSVSyncMode::FIFO);
  EXPECT_TRUE(device().AllowsPresentThrottle());

  GSTearDown();
  EXPECT_EQ(g_active_gs_renderer, nullptr);
  EXPECT_EQ(g_active_gs_device, nullptr);
  EXPECT_EQ(WatchedDevice::closes, 1);
  EXPECT_FALSE(WatchedDevice::renderer_open_at_close) << "the renderer goes before its device";
  EXPECT_EQ(links.steps, (std::vector<std::string>{"InitializeUi", "TeardownUi(clear)"}));
}

TEST_F(EntryLayer, RenderersAndDevicesThisSystemHasNotFailTheOpenCleanly)
{
  struct Case
  {
    const char* name;
    GSRendererType type;
    const char* reason;
    int devices_made;
  };
  const Case cases[] = {
    {"Direct3D 11", GSRendererType::DX11,
     "The Direct3D 11 renderer cannot run on Linux, which has no Direct3D 11 device; choose Vulkan or the automatic "
     "renderer.",
     0},
    {"Direct3D 12", GSRendererType::DX12,
     "The Direct3D 12 renderer cannot run on Linux, which has no Direct3D 12 device; choose Vulkan or the automatic "
     "renderer.",
     0},
    {"OpenGL", GSRendererType::OpenGL, "Unsupported render API OpenGL", 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    WatchedDevice::made = 0;
    options.Renderer = c.type;
    LogRecorder log;
    Error error;
    EXPECT_FALSE(Open(c.type, &error));
    EXPECT_EQ(error.description, c.reason);
    EXPECT_EQ(WatchedDevice::made, c.devices_made);
    EXPECT_EQ(g_active_gs_device, nullptr);
    EXPECT_EQ(g_active_gs_renderer, nullptr);
    const std::string text = log.Text();
    EXPECT_NE(text.find(std::string("ReportErrorAsync: Error: Failed to create render device. This may be due to your "
                                     "GPU not supporting the chosen renderer (") +
                        VemuxConfig::GraphicsOptions::RendererName(c.type) + ")"),
              std::string::npos)
      << text;
  }
}

TEST_F(EntryLayer, TheSoftwareRendererOpensAndLogsItsThreadCount)
{
  options.Renderer = GSRendererType::Software;
  options.extrathreads = 5;
  LogRecorder log;
  ASSERT_TRUE(Open(GSRendererType::Software));
  ASSERT_NE(g_active_gs_renderer, nullptr);
  EXPECT_EQ(GSCurrentRendererType(), GSRendererType::Software);
  EXPECT_EQ(g_active_gs_renderer->regs, &regs);
  EXPECT_NE(log.Text().find("  Setting Extra Software Rendering Threads to 5.\n"), std::string::npos) << log.Text();
}

TEST_F(EntryLayer, ASecondOpenIsRefusedAndLeavesTheFirstAlone)
{
  ASSERT_TRUE(Open());
  GSDevice* device = g_active_gs_device;
  GSRenderer* renderer = g_active_gs_renderer;
  Error error;
  EXPECT_FALSE(Open(GSRendererType::Null, &error));
  EXPECT_EQ(error.description, "A GS is already open in this process; close it before opening another.");
  EXPECT_EQ(g_active_gs_device, device);
  EXPECT_EQ(g_active_gs_renderer, renderer);
  EXPECT_EQ(WatchedDevice::made, 1);
}

TEST_F(EntryLayer, ReopeningKeepsTheGSState)
{
  ASSERT_TRUE(Open());
  GifStream s;
  AppendUpload(s, 0x100, 1, GSPsm::C_32, 0, 0, 8, 8, RandomBytes(8 * 8 * 4, 3));
  GSTransferGif(s.data(), s.qwords());
  std::vector<uint8_t> before(kGSLocalMemorySize);
  ASSERT_TRUE(GSCopyLocalMemoryOut(before.data(), before.size()));

  struct Case
  {
    bool device, renderer;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}, Case{true, true}})
  {
    SCOPED_TRACE(testing::Message() << "device " << c.device << " renderer " << c.renderer);
    GSRenderer* renderer = g_active_gs_renderer;
    const int made = WatchedDevice::made;
    g_gs_draw_number = 77;
    ASSERT_TRUE(GSreopen(c.device, c.renderer, GSRendererType::Null, nullptr));
    EXPECT_EQ(WatchedDevice::made, made + (c.device ? 1 : 0));
    if (!c.renderer)
    {
      EXPECT_EQ(g_active_gs_renderer, renderer);
    }
    EXPECT_EQ(g_gs_draw_number, c.renderer ? 0u : 77u) << "a new renderer counts its own draws";
    EXPECT_EQ(g_active_gs_renderer->regs, &regs);
    std::vector<uint8_t> after(kGSLocalMemorySize);
    ASSERT_TRUE(GSCopyLocalMemoryOut(after.data(), after.size()));
    EXPECT_TRUE(before == after);
  }
}

TEST_F(EntryLayer, AReopenThatCannotMakeTheDeviceRestoresThePreviousOptions)
{
  ASSERT_TRUE(Open());
  VemuxConfig::GraphicsOptions next = options;
  next.Renderer = GSRendererType::DX11;
  next.CASMode = 2;
  GSUpdateConfig(next);

  ASSERT_FALSE(s_messages.empty());
  EXPECT_EQ(s_messages.back().key, "GSReopenFailed");
  EXPECT_EQ(s_messages.back().text, "Failed to reopen, restoring old configuration.");
  EXPECT_EQ(g_gs_active_options.Renderer, GSRendererType::Null);
  EXPECT_EQ(g_gs_active_options.CASMode, 0);
  ASSERT_NE(g_active_gs_device, nullptr);
  ASSERT_NE(g_active_gs_renderer, nullptr);
  EXPECT_EQ(GSCurrentRendererType(), GSRendererType::Null);
  EXPECT_EQ(WatchedDevice::made, 2) << "the old configuration's device was made again";
  GSvsync(0, true);

  // Without a device for the old configuration either, the reopen fails and says so.
  IgnoredAssertions assertions;
  WatchedDevice::fail_open = true;
  GSUpdateConfig(next);
  EXPECT_EQ(g_active_gs_device, nullptr);
  ASSERT_EQ(assertions.reports().size(), 2u);
  EXPECT_NE(assertions.reports()[0].find("Failed to reopen GS on old config"), std::string::npos);
  EXPECT_NE(assertions.reports()[1].find("Failed to do full GS reopen"), std::string::npos);
}

TEST_F(EntryLayer, OptionUpdatesReopenOnlyWhatMustChange)
{
  g_gs_active_options = options;
  VemuxConfig::GraphicsOptions stored = options;
  stored.CASMode = 1;
  GSUpdateConfig(stored);
  EXPECT_EQ(g_gs_active_options.CASMode, 1) << "before the GS opens the options are only stored";
  EXPECT_EQ(WatchedDevice::made, 0);

  ASSERT_TRUE(Open());
  struct Case
  {
    const char* name;
    void (*change)(VemuxConfig::GraphicsOptions&);
    bool new_device, new_renderer;
  };
  const Case cases[] = {
    {"identical options", [](VemuxConfig::GraphicsOptions&) {}, false, false},
    {"a display option", [](VemuxConfig::GraphicsOptions& o) { o.fxaa = !o.fxaa; }, false, false},
    {"the worker threads", [](VemuxConfig::GraphicsOptions& o) { o.extrathreads++; }, false, true},
    {"a device option", [](VemuxConfig::GraphicsOptions& o) { o.UseDebugDevice = !o.UseDebugDevice; }, true, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const int made = WatchedDevice::made;
    g_gs_draw_number = 77;
    VemuxConfig::GraphicsOptions next = g_gs_active_options;
    c.change(next);
    GSUpdateConfig(next);
    EXPECT_EQ(WatchedDevice::made, made + (c.new_device ? 1 : 0));
    EXPECT_EQ(g_gs_draw_number, c.new_renderer ? 0u : 77u);
    EXPECT_TRUE(g_gs_active_options == next);
    EXPECT_EQ(GSCurrentRendererType(), GSRendererType::Null);
  }
}

TEST_F(EntryLayer, UpscaleMultiplierStaysWithinTheDevice)
{
  ASSERT_TRUE(Open());
  struct Case
  {
    float configured, kept;
    bool message;
  };
  const Case cases[] = {{8.0f, 6.0f, true}, {6.0f, 6.0f, false}, {-1.0f, 0.0f, false}, {NAN, 6.0f, true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.configured);
    s_messages.clear();
    g_gs_active_options.upscale_multiplier = c.configured;
    GSClampUpscale();
    EXPECT_EQ(g_gs_active_options.upscale_multiplier, c.kept);
    ASSERT_EQ(s_messages.size(), c.message ? 1u : 0u);
    if (c.message)
    {
      EXPECT_EQ(s_messages[0].key, "GSUpscaleMultiplierInvalid");
    }
  }
  g_gs_active_options.upscale_multiplier = 8.0f;
  GSClampUpscale();
  EXPECT_EQ(s_messages.back().text, "Configured upscale multiplier 8x is above your GPU's supported multiplier of 6x.");
}

TEST_F(EntryLayer, RendererSwitchesReachTheSoftwareRenderer)
{
  ASSERT_TRUE(Open());
  GSSetSoftwareRendering(false, GSInterlaceMode::BobTFF);
  EXPECT_EQ(g_gs_active_options.deinterlace_mode, GSInterlaceMode::BobTFF) << "the mode is stored";
  EXPECT_EQ(GSCurrentRendererType(), GSRendererType::Null);

  IgnoredAssertions assertions;
  g_gs_draw_number = 5;
  GSSetSoftwareRendering(true, GSInterlaceMode::Off);
  EXPECT_TRUE(assertions.reports().empty());
  ASSERT_NE(g_active_gs_renderer, nullptr);
  EXPECT_EQ(GSCurrentRendererType(), GSRendererType::Software);
  EXPECT_EQ(g_active_gs_renderer->regs, &regs);
  GSvsync(0, true);
}

TEST_F(EntryLayer, LocalMemoryCopiesTakeExactlyTheWholeMemory)
{
  std::vector<uint8_t> buffer(kGSLocalMemorySize, 0x5A);
  EXPECT_FALSE(GSCopyLocalMemoryOut(buffer.data(), buffer.size())) << "no GS";
  ASSERT_TRUE(Open());
  EXPECT_FALSE(GSCopyLocalMemoryOut(buffer.data(), kGSLocalMemorySize - 1));
  EXPECT_FALSE(GSCopyLocalMemoryIn(buffer.data(), kGSLocalMemorySize + 1));
  EXPECT_FALSE(GSCopyLocalMemoryOut(nullptr, kGSLocalMemorySize));
  ASSERT_TRUE(GSCopyLocalMemoryIn(buffer.data(), buffer.size()));
  std::vector<uint8_t> out(kGSLocalMemorySize);
  ASSERT_TRUE(GSCopyLocalMemoryOut(out.data(), out.size()));
  EXPECT_TRUE(out == buffer);

  GSFreezeData size_query{0, nullptr};
  EXPECT_EQ(GSSaveOrLoadState(2, &size_query), 0);
  EXPECT_EQ(size_query.size, 0x4001FD);
  std::vector<uint8_t> state(static_cast<size_t>(size_query.size));
  GSFreezeData freeze{size_query.size, state.data()};
  EXPECT_EQ(GSSaveOrLoadState(1, &freeze), 0);
  std::memset(g_active_gs_renderer->mem.storage, 0, kGSLocalMemorySize);
  EXPECT_EQ(GSSaveOrLoadState(0, &freeze), 0);
  ASSERT_TRUE(GSCopyLocalMemoryOut(out.data(), out.size()));
  EXPECT_TRUE(out == buffer) << "the state block carries the local memory";
}

// The device-loss recovery that the open installs re-creates the device under the renderer.
TEST_F(EntryLayer, ALostDeviceIsRecreatedInPlace)
{
  ASSERT_TRUE(Open());
  GSRenderer* renderer = g_active_gs_renderer;
  device().present_results = {GSDevice::PresentResult::DeviceLost};
  GSvsync(0, true);
  EXPECT_EQ(WatchedDevice::made, 2);
  EXPECT_EQ(g_active_gs_renderer, renderer);
  ASSERT_FALSE(s_messages.empty());
  EXPECT_EQ(s_messages.back().key, "GSDeviceLost");
  EXPECT_EQ(device().GetVSyncMode(), GSVSyncMode::FIFO) << "the new device presents as the old one did";
}

TEST_F(EntryLayer, QueriesWithoutAGSAnswerNothing)
{
  uint32_t w = 1, h = 1;
  std::vector<uint32_t> pixels(3);
  EXPECT_FALSE(GSCaptureFrameToMemory(0, 0, false, true, &w, &h, &pixels));
  EXPECT_EQ(w, 0u);
  EXPECT_TRUE(pixels.empty());
  int32_t iw = 1, ih = 1;
  GSInternalResolution(&iw, &ih);
  EXPECT_EQ(iw, 0);
  EXPECT_FALSE(GSHasOutputWindow());
  EXPECT_FALSE(GSHostRefreshRate().has_value());
  EXPECT_TRUE(GSListAdapters(GSRendererType::DX11).empty());
  uint8_t out[8];
  EXPECT_FALSE(GSReadLocalTransfer(out, sizeof(out), 0, 0, 0));
}
