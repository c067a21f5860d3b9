// Bridge creation that opens the GS: what the capabilities and the log report, the one GS of the
// process, the process set-up done once, floating-point isolation, the full-frame options and
// hooks, direct presentation into a window of the test's own X server, and options updates.
// The null renderer stands in for a renderer the bridge chooses, over a recording device.
#include <sys/stat.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/FileSystemFixture.h"
#include "gs/Renderers/Common/RecordingDevice.h"
#include "gs/Renderers/Vulkan/XvfbDisplay.h"
#include "platform/x11/HostWindow.h"
#include "vemux-gsrunner/BridgeLifeCycle.h"
#include "vemux-gsrunner/BridgeRenderer.h"
#include "vemux-gsrunner/GSBridge.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFullFrameHooks.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/WindowInfo.h"
#include "vemux/Host/HostServices.h"

namespace {

constexpr uint32_t kGSTypeNull = 11;
// Flush-to-zero and denormals-are-zero on, every exception masked: a host's own FP mode.
constexpr unsigned kHostMxcsr = 0x9FC0;
constexpr unsigned kExceptionFlags = 0x3F;

// What the device maker saw while the GS opened.
struct OpenWitness
{
  int devices = 0;
  unsigned mxcsr = 0;
  std::optional<WindowInfo> window;
};
OpenWitness g_witness;

void WitnessOpen()
{
  g_witness.devices++;
  g_witness.mxcsr = _mm_getcsr();
  g_witness.window = Host::ProvideRenderWindow();
}

std::unique_ptr<GSDevice> MakeRecordingDevice(Error*)
{
  WitnessOpen();
  return std::make_unique<RecordingDevice>();
}

// The entry layer's own Vulkan device maker, which opens a device on the machine's driver.
GSDeviceMaker g_vulkan_device_maker = nullptr;

std::unique_ptr<GSDevice> MakeWitnessedVulkanDevice(Error* error)
{
  WitnessOpen();
  return g_vulkan_device_maker(error);
}

// Every variable create or update_options reads, so that each test starts from none.
constexpr const char* kVariables[] = {
  "ZELT_VEMUX_GS_FP_ISOLATED",        "ZELT_VEMUX_GS_ASPECT",           "ZELT_VEMUX_GS_ANISO",
  "ZELT_VEMUX_GS_TEXTURE_FILTER",     "ZELT_VEMUX_GS_BLENDING",         "ZELT_VEMUX_GS_FULL_SCALE",
  "ZELT_VEMUX_GS_FULL_HWAA1",         "ZELT_VEMUX_GS_FULL_HPO",         "ZELT_VEMUX_GS_FULL_ROUND_SPRITE",
  "ZELT_VEMUX_GS_FULL_DOF_NATIVE",    "ZELT_GS_FULL_OFY_CANONICAL",     "ZELT_VEMUX_GS_FULL_LARGE_ST",
  "ZELT_VEMUX_GS_SPRITE_FILTER",      "ZELT_VEMUX_GS_VSYNC",            "ZELT_GATE3_FAST_FORWARD",
  "ZELT_VEMUX_GS_DISPLAY_SYNC",       "ZELT_VEMUX_GS_INTERLACE",        "ZELT_VEMUX_GS_CPU_SPRITE_BW",
  "ZELT_VEMUX_GS_METAL_TEXTURE_INSIDE_RT",
  "ZELT_VEMUX_GS_FXAA",               "ZELT_VEMUX_GS_CAS",              "ZELT_VEMUX_GS_INTEGER_SCALING",
};

// The software renderer's choice, opening the null renderer in its place.
BridgeRendererChoice NullChoice(uint32_t render_modes = 1)
{
  return {kGSTypeNull, GSBridgeRendererKind_Software, render_modes, "software", "VEMUX Software"};
}

// The test's folder is the home folder, under whose documents folder the process set-up makes the
// emulator's folders.
class BridgeCreate : public FileSystemFixture
{
protected:
  void SetUp() override
  {
    FileSystemFixture::SetUp();
    m_home = m_root;
    mkdir((m_home + "/Documents").c_str(), 0700);
    setenv("HOME", m_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
    setenv("VEMUX_NOCONSOLE", "1", 1);
    for (const char* name : kVariables)
      unsetenv(name);
    setenv("LP_NUM_THREADS", "2", 0);
    m_previous_maker = GSSetDeviceMaker(RenderAPI::Vulkan, MakeRecordingDevice);
    g_vulkan_device_maker = m_previous_maker;
    g_witness = {};
  }
  void TearDown() override
  {
    for (GSBridge* bridge : m_bridges)
      zelt_vemux_gs_bridge_destroy(bridge);
    GSSetDeviceMaker(RenderAPI::Vulkan, m_previous_maker);
    FileSystemFixture::TearDown();
  }

  // Create as the export runs it after its checks, with the renderer choice given.
  GSBridge* Create(const GSBridgeConfig* config, BridgeRendererChoice choice = NullChoice())
  {
    caps = GSBridgeCaps{sizeof(GSBridgeCaps), choice.render_modes, choice.kind,
                        GSBridgeCapsFlags_AlwaysBit3 | GSBridgeCapsFlags_AlwaysBit4, choice.display_name};
    err[0] = '\0';
    GSBridge* bridge = OpenBridge(config, &caps, choice, err, sizeof(err));
    if (bridge)
      m_bridges.push_back(bridge);
    return bridge;
  }
  void Destroy(GSBridge* bridge)
  {
    std::erase(m_bridges, bridge);
    zelt_vemux_gs_bridge_destroy(bridge);
  }

  static GSBridgeConfig Config(uint32_t render_mode = GSBridgeRenderMode_Field)
  {
    GSBridgeConfig config{};
    config.size = sizeof(config);
    config.render_mode = render_mode;
    return config;
  }

  GSBridgeCaps caps{};
  char err[256] = "";
  std::string m_home;

private:
  std::vector<GSBridge*> m_bridges;
  GSDeviceMaker m_previous_maker = nullptr;
};

// The lines with a bridge prefix, in order.
std::vector<std::string> BridgeLines(const std::string& output)
{
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size())
  {
    size_t end = output.find('\n', start);
    if (end == std::string::npos)
      end = output.size();
    std::string line = output.substr(start, end - start);
    if (line.rfind("[vemux-gs-bridge", 0) == 0)
      lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

TEST_F(BridgeCreate, OpensTheGSOverTheBridgeRegistersAndReportsWhatItInstantiated)
{
  testing::internal::CaptureStderr();
  GSBridge* bridge = Create(nullptr);
  const std::vector<std::string> lines = BridgeLines(testing::internal::GetCapturedStderr());
  ASSERT_NE(bridge, nullptr) << err;
  EXPECT_STREQ(err, "");

  const std::vector<std::string> expected = {
    "[vemux-gs-bridge:fpcr] isolated=0 default=0x1f80",
    "[vemux-gs-bridge] renderer=software (Null)",
    "[vemux-gs-bridge] instantiated renderer=Null hardware=yes backend=non-Metal",
  };
  EXPECT_EQ(lines, expected);
  // The null renderer is outside the table of instantiated renderers; the entry layer counts every
  // renderer but the software one as hardware.
  EXPECT_EQ(caps.renderer_kind, 0u);
  EXPECT_STREQ(caps.backend_name, "VEMUX Other");
  EXPECT_EQ(caps.flags, 0x19u);
  EXPECT_EQ(caps.render_modes, 1u);

  ASSERT_NE(g_active_gs_renderer, nullptr);
  EXPECT_EQ(g_active_gs_renderer->regs, &bridge->regs);
  EXPECT_EQ(g_gs_active_options.upscale_multiplier, 1.0f);
  EXPECT_TRUE(g_gs_active_options.autoflush_sw);
  EXPECT_FALSE(g_gs_active_options.VsyncEnable);
  EXPECT_TRUE(bridge->open);
  EXPECT_FALSE(bridge->direct_present);
  EXPECT_EQ(bridge->vsync_kind, GSVSyncMode::FIFO);
  // Without direct presentation the device is given no window.
  ASSERT_TRUE(g_witness.window.has_value());
  EXPECT_EQ(g_witness.window->type, WindowInfo::Type::Surfaceless);

  Destroy(bridge);
  EXPECT_EQ(g_active_gs_renderer, nullptr);
  EXPECT_EQ(g_active_gs_device, nullptr);
}

TEST_F(BridgeCreate, OneBridgeAtATimeAndTheProcessIsSetUpOnce)
{
  GSBridgeConfig config = Config();
  config.snapshot_width = 640;
  config.snapshot_height = 448;
  GSBridge* first = Create(&config);
  ASSERT_NE(first, nullptr) << err;
  EXPECT_EQ(first->snapshot_width, 640u);
  EXPECT_EQ(first->snapshot_height, 448u);
  const std::string data_root = EmuFolders::DataRoot;
  EXPECT_FALSE(data_root.empty());

  EXPECT_EQ(Create(&config), nullptr);
  EXPECT_STREQ(err, "a GS bridge is already open in this process");
  EXPECT_EQ(g_active_gs_renderer->regs, &first->regs) << "the refused create left the first bridge's GS alone";

  Destroy(first);
  // A later create reuses the set-up: a new home is never looked at.
  const std::string other_home = m_home + "/other";
  mkdir(other_home.c_str(), 0700);
  mkdir((other_home + "/Documents").c_str(), 0700);
  setenv("HOME", other_home.c_str(), 1);
  GSBridge* second = Create(nullptr);
  ASSERT_NE(second, nullptr) << err;
  struct stat info;
  EXPECT_NE(stat((other_home + "/Documents/VEMUX").c_str(), &info), 0);
  EXPECT_EQ(EmuFolders::DataRoot, data_root);
  EXPECT_EQ(g_witness.devices, 2);
}

// Every export that enters the GS runs it under MXCSR 0x1F80 with isolation on, under the host's
// value without; the host's value is back when each returns.
TEST_F(BridgeCreate, FPIsolationKeepsTheHostsMXCSRAcrossEveryExport)
{
  struct Case
  {
    const char* variable;  // null: unset
    unsigned inside;
    const char* line;
  };
  const Case cases[] = {
    {nullptr, kHostMxcsr, "[vemux-gs-bridge:fpcr] isolated=0 default=0x1f80"},
    {"1", 0x1F80, "[vemux-gs-bridge:fpcr] isolated=1 default=0x1f80"},
    {"1x", kHostMxcsr, "[vemux-gs-bridge:fpcr] ignoring invalid ZELT_VEMUX_GS_FP_ISOLATED=1x (expected 1)"},
  };
  const unsigned saved = _mm_getcsr();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.variable ? c.variable : "(unset)");
    if (c.variable)
      setenv("ZELT_VEMUX_GS_FP_ISOLATED", c.variable, 1);
    else
      unsetenv("ZELT_VEMUX_GS_FP_ISOLATED");

    _mm_setcsr(kHostMxcsr);
    testing::internal::CaptureStderr();
    GSBridge* bridge = Create(nullptr);
    const std::vector<std::string> lines = BridgeLines(testing::internal::GetCapturedStderr());
    const unsigned after_create = _mm_getcsr();
    ASSERT_NE(bridge, nullptr) << err;
    // GS code run under the host's value may raise its sticky exception flags; the control bits
    // must stay.
    EXPECT_EQ(after_create & ~kExceptionFlags, kHostMxcsr);
    EXPECT_EQ(g_witness.mxcsr & ~kExceptionFlags, c.inside);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.line);

    static const uint8_t packet[16] = {};
    static uint8_t memory[0x400000];
    const GSBridgeFieldRegs regs{};
    GSBridgeFrame frame{sizeof(frame)};
    GSBridgeStats stats{sizeof(stats)};
    const GSBridgeCaptureRequest request{sizeof(request)};
    GSBridgeCaptureResult result{sizeof(result)};
    uint64_t csr = 0, siglblid = 0;
    _mm_setcsr(kHostMxcsr);
    zelt_vemux_gs_bridge_submit(bridge, 1, packet, sizeof(packet), nullptr, 0);
    zelt_vemux_gs_bridge_update_options(bridge, nullptr, 0);
    zelt_vemux_gs_bridge_reset_gs(bridge, nullptr, 0);
    zelt_vemux_gs_bridge_readback(bridge, &csr, &siglblid, nullptr, 0);
    zelt_vemux_gs_bridge_read_local_memory(bridge, memory, 64, 0, 0, 0, nullptr, 0);
    zelt_vemux_gs_bridge_snapshot_local_memory(bridge, memory, sizeof(memory), nullptr, 0);
    zelt_vemux_gs_bridge_restore_local_memory(bridge, memory, sizeof(memory), nullptr, 0);
    zelt_vemux_gs_bridge_vsync(bridge, &regs, 1, 0, nullptr, 0);
    zelt_vemux_gs_bridge_resize(bridge, 640, 480, 1.0f, nullptr, 0);
    zelt_vemux_gs_bridge_snapshot(bridge, &frame, nullptr, 0);
    zelt_vemux_gs_bridge_capture(bridge, &request, &result, nullptr, 0);
    zelt_vemux_gs_bridge_get_stats(bridge, &stats, nullptr, 0);
    EXPECT_EQ(_mm_getcsr() & ~kExceptionFlags, kHostMxcsr);
    Destroy(bridge);
    EXPECT_EQ(_mm_getcsr() & ~kExceptionFlags, kHostMxcsr);
  }
  _mm_setcsr(saved);
}

// Full-frame mode on a renderer the entry layer counts as hardware: the options and the hooks the
// GS reads, from their defaults and from the rows that depend on one another.
TEST_F(BridgeCreate, FullFrameModeSetsTheOptionsAndHooks)
{
  struct Case
  {
    const char* what;
    std::vector<std::pair<const char*, const char*>> variables;
    float scale;
    uint8_t half_pixel_offset;
    int8_t round_sprite;
    uint32_t dof_block;
    uint32_t ofy_from;
  };
  const Case cases[] = {
    {"defaults", {}, 2.0f, 2, 1, 0x1a40, 0x7908},
    {"no half-pixel offset stops the rounding", {{"ZELT_VEMUX_GS_FULL_HPO", "0"}}, 2.0f, 0, 0, 0x1a40, 0x7908},
    {"an empty rounding variable keeps it",
     {{"ZELT_VEMUX_GS_FULL_HPO", "0"}, {"ZELT_VEMUX_GS_FULL_ROUND_SPRITE", ""}}, 2.0f, 0, 1, 0x1a40, 0x7908},
    {"a rounding of its own",
     {{"ZELT_VEMUX_GS_FULL_HPO", "0"}, {"ZELT_VEMUX_GS_FULL_ROUND_SPRITE", "2"}}, 2.0f, 0, 2, 0x1a40, 0x7908},
    {"native scale needs no native-size blur", {{"ZELT_VEMUX_GS_FULL_SCALE", "1"}}, 1.0f, 2, 1, 0, 0x7908},
    {"blur switched off", {{"ZELT_VEMUX_GS_FULL_DOF_NATIVE", "0"}}, 2.0f, 2, 1, 0, 0x7908},
    {"field OFY left alone", {{"ZELT_GS_FULL_OFY_CANONICAL", "0"}}, 2.0f, 2, 1, 0x1a40, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    for (const auto& [name, value] : c.variables)
      setenv(name, value, 1);
    const GSBridgeConfig config = Config(GSBridgeRenderMode_Full);
    GSBridge* bridge = Create(&config, NullChoice(3));
    ASSERT_NE(bridge, nullptr) << err;
    EXPECT_TRUE(bridge->full_frame);
    const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
    EXPECT_EQ(o.upscale_multiplier, c.scale);
    EXPECT_EQ(o.deinterlace_mode, GSInterlaceMode::Off);
    EXPECT_TRUE(o.HWAA1);
    EXPECT_EQ(o.UserHacks_HalfPixelOffset, c.half_pixel_offset);
    EXPECT_EQ(o.UserHacks_round_sprite_offset, c.round_sprite);
    EXPECT_EQ(g_full_frame_hooks.dof_scratch_block, c.dof_block);
    EXPECT_EQ(g_full_frame_hooks.ofy_from, c.ofy_from);
    EXPECT_EQ(g_full_frame_hooks.round_sprite_u_only, 1);
    EXPECT_EQ(g_full_frame_hooks.sprite_filter, 1);
    // Without the profile of the hardware renderers the large-ST rewrite stays off.
    EXPECT_EQ(g_full_frame_hooks.large_st_mode, 0);

    testing::internal::CaptureStderr();
    Destroy(bridge);
    const std::vector<std::string> lines = BridgeLines(testing::internal::GetCapturedStderr());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[vemux-gs-bridge] full-frame: field OFY canonicalized in 0 XYOFFSET writes");
    EXPECT_EQ(lines[1], "[vemux-gs-bridge] full-frame: large-ST triangles dropped 0");
    for (const auto& [name, value] : c.variables)
      unsetenv(name);
  }

  // Field mode switches every hook off again.
  GSBridge* bridge = Create(nullptr);
  ASSERT_NE(bridge, nullptr) << err;
  EXPECT_EQ(g_full_frame_hooks.ofy_from, 0u);
  EXPECT_EQ(g_full_frame_hooks.dof_scratch_block, 0u);
  EXPECT_EQ(g_full_frame_hooks.sprite_filter, 0);
  EXPECT_EQ(g_full_frame_hooks.round_sprite_u_only, 0);
}

TEST_F(BridgeCreate, AspectRatioGoesIntoTheConfigurationRecord)
{
  struct Case
  {
    const char* text;
    AspectRatioType ratio;
    float custom;
  };
  const Case cases[] = {
    {"stretch", AspectRatioType::Stretch, 0.0f}, {"4:3", AspectRatioType::R4_3, 0.0f},
    {"16:10", AspectRatioType::Auto4_3_3_2, 1.6f}, {"21:9", AspectRatioType::Auto4_3_3_2, 2.3333333f},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    setenv("ZELT_VEMUX_GS_ASPECT", c.text, 1);
    GSBridge* bridge = Create(nullptr);
    ASSERT_NE(bridge, nullptr) << err;
    EXPECT_EQ(g_gs_active_options.AspectRatio, c.ratio);
    EXPECT_EQ(g_emulator_config.GS.AspectRatio, c.ratio);
    EXPECT_EQ(g_emulator_config.CurrentAspectRatio, c.ratio);
    EXPECT_EQ(g_emulator_config.CurrentCustomAspectRatio, c.custom);
    Destroy(bridge);
  }
}

TEST_F(BridgeCreate, UpdateOptionsRereadsTheLiveOptionsAndNeverRefuses)
{
  GSBridge* bridge = Create(nullptr);
  ASSERT_NE(bridge, nullptr) << err;

  struct Case
  {
    const char* aniso;  // null: unset
    const char* filter;
    const char* blending;
    uint8_t max_anisotropy;
    uint8_t texture_filter;
    uint8_t blending_unit;
  };
  const Case cases[] = {
    {"16abc", "bilinear", "3", 16, 3, 3},  // the leading number counts
    {"3", "Bilinear", "4", 16, 2, 3},      // an unknown level or blending keeps the active value
    {nullptr, nullptr, "0", 0, 2, 0},      // no anisotropy variable means none
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.aniso ? c.aniso : "(unset)");
    const auto set = [](const char* name, const char* value) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    };
    set("ZELT_VEMUX_GS_ANISO", c.aniso);
    set("ZELT_VEMUX_GS_TEXTURE_FILTER", c.filter);
    set("ZELT_VEMUX_GS_BLENDING", c.blending);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zelt_vemux_gs_bridge_update_options(bridge, err, sizeof(err)), 1);
    const std::vector<std::string> lines = BridgeLines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(g_gs_active_options.MaxAnisotropy, c.max_anisotropy);
    EXPECT_EQ(g_gs_active_options.filter, c.texture_filter);
    EXPECT_EQ(g_gs_active_options.accurate_blending_unit, c.blending_unit);
    EXPECT_EQ(g_emulator_config.GS.MaxAnisotropy, c.max_anisotropy);
    EXPECT_EQ(g_emulator_config.GS.filter, c.texture_filter);
    EXPECT_EQ(g_emulator_config.GS.accurate_blending_unit, c.blending_unit);
    const std::string line = "[vemux-gs-bridge] options updated: scale=1 aniso=" + std::to_string(c.max_anisotropy) +
                             " filter=" + std::to_string(c.texture_filter) + " hwaa1=" +
                             std::to_string(g_gs_active_options.HWAA1 ? 1 : 0) +
                             " blending=" + std::to_string(c.blending_unit);
    EXPECT_EQ(lines, std::vector<std::string>{line});
  }
}

// The hardware renderers' fixed profile prints its values and which variables changed them before
// the GS opens.
TEST_F(BridgeCreate, HardwareRenderersGetTheGamesProfile)
{
  setenv("ZELT_VEMUX_GS_METAL_TEXTURE_INSIDE_RT", "2", 1);
  setenv("ZELT_VEMUX_GS_CPU_SPRITE_BW", "2", 1);
  const BridgeRendererChoice vulkan{kGSTypeVulkan, GSBridgeRendererKind_Vulkan, 3, "vulkan", "VEMUX Vulkan"};
  testing::internal::CaptureStderr();
  GSBridge* bridge = Create(nullptr, vulkan);
  const std::vector<std::string> lines = BridgeLines(testing::internal::GetCapturedStderr());
  ASSERT_NE(bridge, nullptr) << err;
  Destroy(bridge);
  const std::vector<std::string> expected_start = {
    "[vemux-gs-bridge:fpcr] isolated=0 default=0x1f80",
    "[vemux-gs-bridge] renderer=vulkan (Vulkan)",
    "[vemux-gs-bridge] ignoring invalid ZELT_VEMUX_GS_CPU_SPRITE_BW=2 (expected 0 or 1)",
    "[vemux-gs-bridge] ZELQ Vulkan profile: TextureInsideRt=2 (MergeTargets) [env override] CPUSpriteRenderBW=1 "
    "CPUSpriteRenderLevel=1 RewriteLargeST=1 GPUPaletteConversion=1",
  };
  ASSERT_GE(lines.size(), expected_start.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), expected_start);
}

class BridgeDirectPresentation : public BridgeCreate
{
protected:
  void SetUp() override
  {
    BridgeCreate::SetUp();
    std::string reason;
    if (!m_x.Start(&reason))
      FAIL() << reason;
    m_window = m_x.CreateWindow(320, 240);
  }

  GSBridgeConfig DirectConfig() const
  {
    GSBridgeConfig config = Config();
    config.present_mode = GSBridgePresentMode_Direct;
    config.surface.size = sizeof(GSBridgeSurface);
    config.surface.kind = GSBridgeSurfaceKind_NativeWindow;
    config.surface.flags = GSBridgeSurfaceFlags_CallerOwned;
    config.surface.native_view = reinterpret_cast<void*>(m_window);
    config.surface.native_layer = m_x.Connection();
    config.surface.width = 320;
    config.surface.height = 240;
    config.surface.scale = 1.25f;
    return config;
  }

  XvfbDisplay m_x;
  unsigned long m_window = 0;
};

// The device is given the host's window while the GS opens; a renderer that does not present is
// refused afterwards, and the window is let go again.
TEST_F(BridgeDirectPresentation, RegistersTheWindowForTheDeviceAndRefusesARendererThatDoesNotPresent)
{
  const GSBridgeConfig config = DirectConfig();
  EXPECT_EQ(Create(&config), nullptr);
  EXPECT_STREQ(err, "direct presentation requested but VEMUX did not instantiate Vulkan");
  EXPECT_EQ(caps.flags & GSBridgeCapsFlags_DirectPresent, 0u);

  ASSERT_TRUE(g_witness.window.has_value());
  EXPECT_EQ(g_witness.window->type, WindowInfo::Type::NativeWindow);
  EXPECT_EQ(g_witness.window->window_handle, reinterpret_cast<void*>(m_window));
  EXPECT_EQ(g_witness.window->display_connection, m_x.Connection());
  EXPECT_EQ(g_witness.window->surface_width, 320u);
  EXPECT_EQ(g_witness.window->surface_height, 240u);
  EXPECT_EQ(g_witness.window->surface_scale, 1.25f);

  EXPECT_EQ(g_active_gs_renderer, nullptr) << "the refused GS was closed";
  EXPECT_EQ(Host::ProvideRenderWindow()->type, WindowInfo::Type::Surfaceless);
}

// The presentation options are read only with direct presentation, after the window is registered,
// and reported before the GS opens.
TEST_F(BridgeDirectPresentation, ReadsAndReportsThePresentationOptions)
{
  const long display_hz = std::lround(x11::hostWindowRefreshRate(m_x.Connection(), m_window));
  const std::string display = std::to_string(display_hz > 1 ? display_hz : 0);
  struct Case
  {
    std::vector<std::pair<const char*, const char*>> variables;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
    {{{"ZELT_VEMUX_GS_VSYNC", "1"}, {"ZELT_VEMUX_GS_DISPLAY_SYNC", "mailbox"}, {"ZELT_VEMUX_GS_FXAA", "1"},
      {"ZELT_VEMUX_GS_CAS", "40"}, {"ZELT_VEMUX_GS_ASPECT", "16:9"}},
     {"[vemux-gs-bridge] presentation vsync=Mailbox (display sync, display " + display + " Hz)",
      "[vemux-gs-bridge] presentation fxaa=1 cas=40",
      "[vemux-gs-bridge] presentation aspect=16:9 custom=0.0000 integer-scaling=0"}},
    {{{"ZELT_VEMUX_GS_VSYNC", "yes"}, {"ZELT_GATE3_FAST_FORWARD", "120"}, {"ZELT_VEMUX_GS_DISPLAY_SYNC", "vsync"},
      {"ZELT_VEMUX_GS_ASPECT", "21:9"}, {"ZELT_VEMUX_GS_INTEGER_SCALING", "1"}},
     {"[vemux-gs-bridge] ignoring ZELT_VEMUX_GS_DISPLAY_SYNC=vsync (expected fifo or mailbox)",
      "[vemux-gs-bridge] presentation vsync=FIFO from field 120 (fast-forward)",
      "[vemux-gs-bridge] presentation fxaa=0 cas=0",
      "[vemux-gs-bridge] presentation aspect=Auto 4:3/3:2 custom=2.3333 integer-scaling=1"}},
    // Vsync off (any text beginning with 0) prints no vsync line.
    {{{"ZELT_VEMUX_GS_VSYNC", "0ff"}},
     {"[vemux-gs-bridge] presentation fxaa=0 cas=0",
      "[vemux-gs-bridge] presentation aspect=Auto 4:3/3:2 custom=0.0000 integer-scaling=0"}},
  };
  const GSBridgeConfig config = DirectConfig();
  for (const Case& c : cases)
  {
    for (const auto& [name, value] : c.variables)
      setenv(name, value, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Create(&config), nullptr);
    std::vector<std::string> lines = BridgeLines(testing::internal::GetCapturedStderr());
    // Between the software threads line and what the GS instantiated.
    const auto first = std::find(lines.begin(), lines.end(), "[vemux-gs-bridge] SWExtraThreads=0");
    const auto last = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("[vemux-gs-bridge] instantiated", 0) == 0;
    });
    ASSERT_TRUE(first != lines.end() && last != lines.end() && first < last);
    EXPECT_EQ(std::vector<std::string>(first + 1, last), c.lines);
    for (const auto& [name, value] : c.variables)
      unsetenv(name);
  }
}

// The software renderer opens over a real Vulkan device that is given the host's window; since it
// does not present into it, create refuses it afterwards and lets the window go, and the next create
// opens the software renderer without a window.
TEST_F(BridgeDirectPresentation, TheSoftwareRendererIsRefusedAfterOpeningAndTheWindowIsLetGo)
{
  GSSetDeviceMaker(RenderAPI::Vulkan, MakeWitnessedVulkanDevice);
  const BridgeRendererChoice software{static_cast<uint32_t>(GSRendererType::Software), GSBridgeRendererKind_Software, 1,
                                      "software", "VEMUX Software"};
  const GSBridgeConfig config = DirectConfig();
  EXPECT_EQ(Create(&config, software), nullptr);
  EXPECT_STREQ(err, "direct presentation requested but VEMUX did not instantiate Vulkan");
  EXPECT_EQ(caps.renderer_kind, uint32_t{GSBridgeRendererKind_Software});
  EXPECT_STREQ(caps.backend_name, "VEMUX Software");
  EXPECT_EQ(caps.flags, 0x18u);
  EXPECT_EQ(g_witness.devices, 1);
  ASSERT_TRUE(g_witness.window.has_value());
  EXPECT_EQ(g_witness.window->type, WindowInfo::Type::NativeWindow);
  EXPECT_EQ(g_witness.window->window_handle, reinterpret_cast<void*>(m_window));
  EXPECT_EQ(g_active_gs_renderer, nullptr);
  EXPECT_EQ(Host::ProvideRenderWindow()->type, WindowInfo::Type::Surfaceless);

  g_witness = {};
  GSBridge* bridge = Create(nullptr, software);
  ASSERT_NE(bridge, nullptr) << err;
  EXPECT_EQ(GSCurrentRendererType(), GSRendererType::Software);
  EXPECT_FALSE(bridge->direct_present);
  ASSERT_TRUE(g_witness.window.has_value());
  EXPECT_EQ(g_witness.window->type, WindowInfo::Type::Surfaceless);
}

// Direct3D 11 has no device here, so its open fails.
TEST_F(BridgeDirectPresentation, AFailedOpenLetsTheWindowGo)
{
  const GSBridgeConfig config = DirectConfig();
  const BridgeRendererChoice d3d11{kGSTypeD3D11, GSBridgeRendererKind_D3D11, 3, "d3d11", "VEMUX Direct3D 11"};
  EXPECT_EQ(Create(&config, d3d11), nullptr);
  EXPECT_STREQ(err, "VEMUX GSopen(d3d11) failed; see VEMUX console output");
  EXPECT_EQ(Host::ProvideRenderWindow()->type, WindowInfo::Type::Surfaceless);

  // A window destroyed by its host is refused before anything is registered.
  m_x.DestroyWindow(m_window);
  g_witness = {};
  EXPECT_EQ(Create(&config, d3d11), nullptr);
  EXPECT_STREQ(err, "direct presentation native_view is not a valid HWND");
  EXPECT_EQ(g_witness.devices, 0);
}

}  // namespace
