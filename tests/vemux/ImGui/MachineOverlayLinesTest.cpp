// The performance overlay's lines as the machine's links fill them: the resolution line from the
// renderer's internal size and the EE's video and scan modes, and the software renderer's fill
// rate from the guest's vertical rate.
#include "ImGuiFixture.h"

#include "gs/GSNtscDisplay.h"
#include "gs/Renderers/Common/OneTextureRenderer.h"

#include "common/SmallString.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeVideoTiming.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/ImGui/ImGuiOverlayFrame.h"
#include "vemux/ImGui/ImGuiOverlays.h"
#include "vemux/VM/VMGsRendererLinks.h"
#include "vemux/VM/VMManagerOverlayLinks.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// The machine's answers to the lines, over a machine that counts as live (no game is booted).
class LiveMachineLinks final : public ImGuiOverlayLinks
{
public:
  explicit LiveMachineLinks(ImGuiOverlayLinks& machine) : m_machine(machine) {}
  bool IsVMLive() override { return true; }
  int32_t VMState() override { return 2; }
  void FormatGSStats(SmallStringBase& text) override { m_machine.FormatGSStats(text); }
  void InternalResolution(uint32_t* width, uint32_t* height) override { m_machine.InternalResolution(width, height); }
  const char* VideoModeName() override { return m_machine.VideoModeName(); }
  const char* InterlaceModeName() override { return m_machine.InterlaceModeName(); }

private:
  ImGuiOverlayLinks& m_machine;
};

// A guest's video mode and whether its display alternates fields.
struct Guest
{
  uint32_t mode;
  bool interlaced;
};

class MachineOverlayLines : public ImGuiTest
{
protected:
  MachineOverlayLines() : m_saved_regs(eeGsPrivRegs), m_saved_mode(gsVideoMode)
  {
    VMManager::Internal::InstallOverlayLinks();
    m_live.emplace(ImGuiOverlays::Links());
    ImGuiOverlays::SetLinks(&*m_live);
    vmInstallGsRendererLinks();
    ImGuiOverlays::Internal::ResetPerformanceCache();
    VemuxConfig::GraphicsOptions& o = g_gs_active_options;
    o.bitset[0] = o.bitset[1] = 0;
    o.OsdPerformancePos = OsdOverlayPos::TopRight;
    g_emulator_config.GS = o;

    SetNtscDisplay(m_regs);
    m_renderer.regs = &m_regs;
    m_renderer.texture = device.GetRenderTarget(1280, 896, GSTextureFormat::Color, false, false);
    g_active_gs_renderer = &m_renderer;
    EXPECT_TRUE(ImGuiManager::Initialize());
  }
  ~MachineOverlayLines() override
  {
    g_active_gs_renderer = nullptr;
    vmUninstallGsRendererLinks();
    ImGuiOverlays::SetLinks(nullptr);
    ImGuiOverlays::Internal::ResetPerformanceCache();
    eeGsPrivRegs = m_saved_regs;
    gsVideoMode = m_saved_mode;
  }

  static void SetGuest(const Guest& guest)
  {
    gsVideoMode = guest.mode;
    eeGsPrivRegs.SMODE1 = guest.interlaced ? uint64_t{2} << 13 : 0;
    eeGsPrivRegs.SYNCV = guest.interlaced ? 1 : 0;
    eeGsPrivRegs.SMODE2 = 0;
  }

  // One field composed at the upscale factor, then the overlay drawn; its lines.
  std::vector<std::string> Lines(float upscale)
  {
    m_renderer.upscale = upscale;
    m_renderer.RefreshDisplayCircuits();
    m_renderer.display.CheckSameSource();
    m_renderer.display.ComputeDisplayOffsets(false);
    m_renderer.display.ComputeFramebufferOffsets(false, m_regs.DISPFB1, m_regs.DISPFB2);
    EXPECT_TRUE(m_renderer.ComposeDisplay(0));
    ImGuiOverlays::Internal::ResetPerformanceCache();
    NextFrame(0.2);
    ImGuiOverlays::RenderOverlays();
    return ImGuiOverlays::Internal::PerformanceLineTexts();
  }

private:
  GSPrivilegedRegs m_saved_regs;
  uint32_t m_saved_mode;
  GSPrivilegedRegs m_regs{};
  OneTextureRenderer m_renderer;
  std::optional<LiveMachineLinks> m_live;
};

} // namespace

TEST_F(MachineOverlayLines, TheResolutionLineShowsTheInternalSizeAndTheGuestsModes)
{
  g_gs_active_options.OsdShowResolution = true;
  struct Case
  {
    Guest guest;
    float upscale;
    const char* line;
  };
  const Case cases[] = {
    {{2, true}, 1.0f, "640x448 NTSC Interlaced (Field)"},
    {{2, true}, 2.0f, "1280x896 NTSC Interlaced (Field)"},
    {{3, false}, 1.0f, "640x448 PAL Progressive"},
    {{3, false}, 2.0f, "1280x896 PAL Progressive"},
  };
  for (const Case& c : cases)
  {
    SetGuest(c.guest);
    EXPECT_EQ(Lines(c.upscale), std::vector<std::string>{c.line});
  }
}

TEST_F(MachineOverlayLines, TheSoftwareFillRateFollowsTheGuestsFieldRate)
{
  g_gs_active_options.OsdShowGSStats = true;
  const GSRendererType saved_type = g_gs_renderer_type;
  g_gs_renderer_type = GSRendererType::Software;
  g_gs_perf_counters.averages[GSPerfCounters::kTextureCopies] = 10.0;
  struct Case
  {
    Guest guest;
    const char* rate;
  };
  // Ten pixels a field: 59.94 NTSC fields, 50 PAL fields, 49.76 progressive PAL frames a second.
  const Case cases[] = {
    {{2, true}, "| 599.40 pps"},
    {{3, true}, "| 500.00 pps"},
    {{3, false}, "| 497.60 pps"},
  };
  for (const Case& c : cases)
  {
    SetGuest(c.guest);
    const std::vector<std::string> lines = Lines(1.0f);
    ASSERT_FALSE(lines.empty());
    const std::string& stats = lines[0];
    EXPECT_TRUE(stats.ends_with(c.rate)) << stats;
  }
  g_gs_renderer_type = saved_type;
}
