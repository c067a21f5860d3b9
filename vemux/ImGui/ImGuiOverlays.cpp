#include "vemux/ImGui/ImGuiOverlays.h"

#include "vemux/ImGui/SaveStateSelectorUI.h"

#include "common/LinkDefaultReached.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/ImGui/ImGuiOverlayFrame.h"

#include <fmt/format.h>

#include <atomic>
#include <cfloat>
#include <cmath>

namespace ImGuiOverlays::Internal {

OverlayFrame BeginFrame()
{
  OverlayFrame frame;
  frame.scale = ImGuiManager::CurrentGlobalScale();
  frame.margin = std::ceil(g_gs_active_options.OsdMargin * frame.scale);
  frame.spacing = std::ceil(5.0f * frame.scale);
  frame.shadow_offset = std::ceil(frame.scale);
  frame.width = ImGuiManager::WindowWidth();
  frame.height = ImGuiManager::WindowHeight();
  frame.font = ImGuiManager::GetOSDFont();
  frame.font_size = ImGuiManager::GetStandardFontSize();
  frame.line_height = std::ceil(frame.font_size * ImGuiManager::Internal::LineHeightFactor());
  frame.draw_list = ImGui::GetBackgroundDrawList();
  frame.cursor = frame.margin;
  return frame;
}

ImVec2 MeasureText(const OverlayFrame& frame, std::string_view text)
{
  const float width =
    frame.font->CalcTextSizeA(frame.font_size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
  return ImVec2(width, frame.line_height);
}

void DrawShadowedText(const OverlayFrame& frame, float x, float y, ImU32 colour, std::string_view text)
{
  const char* begin = text.data();
  const char* end = begin + text.size();
  frame.draw_list->AddText(frame.font, frame.font_size, ImVec2(x + frame.shadow_offset, y + frame.shadow_offset),
                           kShadowColour, begin, end);
  frame.draw_list->AddText(frame.font, frame.font_size, ImVec2(x, y), colour, begin, end);
}

void DrawTopRightText(OverlayFrame& frame, ImU32 colour, std::string_view text)
{
  const ImVec2 size = MeasureText(frame, text);
  DrawShadowedText(frame, frame.width - frame.margin - size.x, frame.cursor, colour, text);
  frame.cursor += size.y + frame.spacing;
}

uint64_t Ticks()
{
  return ImGuiManager::Internal::CurrentTicks();
}

} // namespace ImGuiOverlays::Internal

using namespace ImGuiOverlays::Internal;

void ImGuiOverlays::RenderOverlays()
{
  if (!ImGui::GetCurrentContext() || !ImGuiManager::GetOSDFont())
    return;
  OverlayFrame frame = BeginFrame();
  DrawStatusBlocks(frame);
  // A paused machine shows no rates: they would describe the time before the pause.
  if (g_gs_active_options.OsdPerformancePos != OsdOverlayPos::None && Links().VMState() != 3)
  {
    DrawPerformanceBlock(frame);
    DrawFrameTimeGraph(frame);
  }
  DrawSettingsSummary(frame);
  DrawShaderCompileIndicator(frame);
  DrawInputDisplay(frame);
  SaveStateSelectorUI::Draw();
}

void ImGuiOverlays::AnchorPosition(OsdOverlayPos anchor, float margin, float width, float height, float window_width,
                                   float window_height, float* x, float* y)
{
  const float centre_x = (window_width - width) * 0.5f;
  const float centre_y = (window_height - height) * 0.5f;
  const float right = window_width - margin - width;
  const float bottom = window_height - margin - height;
  switch (anchor)
  {
    case OsdOverlayPos::TopLeft: *x = margin, *y = margin; break;
    case OsdOverlayPos::TopCenter: *x = centre_x, *y = margin; break;
    case OsdOverlayPos::TopRight: *x = right, *y = margin; break;
    case OsdOverlayPos::CenterLeft: *x = margin, *y = centre_y; break;
    case OsdOverlayPos::Center: *x = centre_x, *y = centre_y; break;
    case OsdOverlayPos::CenterRight: *x = right, *y = centre_y; break;
    case OsdOverlayPos::BottomLeft: *x = margin, *y = bottom; break;
    case OsdOverlayPos::BottomCenter: *x = centre_x, *y = bottom; break;
    case OsdOverlayPos::BottomRight: *x = right, *y = bottom; break;
    default: *x = 0.0f, *y = 0.0f; break;
  }
}

float ImGuiOverlays::AnchorX(OsdOverlayPos anchor, float margin, float width, float window_width)
{
  const float m = std::fabs(margin);
  switch (static_cast<uint8_t>(anchor))
  {
    case 1:
    case 4:
    case 7:
      return m;
    case 2:
    case 5:
    case 8:
      return (window_width - width) * 0.5f;
    default:
      // None, the right column and anything past it.
      return window_width - width - m;
  }
}

std::string ImGuiOverlays::FormatShortCount(double value)
{
  if (value >= 1e9)
    return fmt::format("{:.5}B", value / 1e9);
  if (value >= 1e6)
    return fmt::format("{:.5}M", value / 1e6);
  if (value >= 1e3)
    return fmt::format("{:.5}K", value / 1e3);
  return fmt::format("{:.5}", value);
}

// Without a machine every answer is "nothing".
ImGuiOverlayLinks::~ImGuiOverlayLinks() = default;

bool ImGuiOverlayLinks::IsVMLive()
{
  return false;
}

int32_t ImGuiOverlayLinks::VMState()
{
  return 0;
}

bool ImGuiOverlayLinks::AnyFullscreenWindowOpen()
{
  return false;
}

float ImGuiOverlayLinks::TargetSpeed()
{
  return 0.0f;
}

bool ImGuiOverlayLinks::IsSyncedToHostRefresh()
{
  return false;
}

void ImGuiOverlayLinks::ReadPerformanceStats(OverlayPerformanceStats* stats)
{
  *stats = {};
}

void ImGuiOverlayLinks::GSWorkerUsage(uint32_t, double* load, double* ms_per_frame)
{
  *load = 0.0;
  *ms_per_frame = 0.0;
}

const float* ImGuiOverlayLinks::FrameTimeHistory(uint32_t* position)
{
  static const float s_empty[150] = {};
  *position = 0;
  return s_empty;
}

void ImGuiOverlayLinks::FormatGSStats(SmallStringBase& text)
{
  text.make_empty();
}

void ImGuiOverlayLinks::FormatGSMemoryStats(SmallStringBase& text)
{
  text.make_empty();
}

int32_t ImGuiOverlayLinks::QueuedFrameCount()
{
  return MTGS::QueuedFrameCount();
}

void ImGuiOverlayLinks::InternalResolution(uint32_t* width, uint32_t* height)
{
  *width = 0;
  *height = 0;
}

const char* ImGuiOverlayLinks::VideoModeName()
{
  return "Unknown";
}

const char* ImGuiOverlayLinks::InterlaceModeName()
{
  return "Progressive";
}

// Only the Direct3D 12 device keeps descriptor heaps, and it is not built here: the line is not drawn.
bool ImGuiOverlayLinks::DescriptorHeapUsage(uint32_t*, uint32_t*)
{
  LinkDefaultReached("ImGuiOverlayLinks::DescriptorHeapUsage");
  return false;
}

bool ImGuiOverlayLinks::IsCaptureActive()
{
  return false;
}

std::string ImGuiOverlayLinks::CaptureElapsedText()
{
  return {};
}

void ImGuiOverlayLinks::ShaderCompileActivity(uint32_t* count, uint64_t* total_ns, uint64_t* last_ticks)
{
  *count = 0;
  *total_ns = 0;
  *last_ticks = 0;
}

uint32_t ImGuiOverlayLinks::ReplacedTextureCount()
{
  return 0;
}

uint32_t ImGuiOverlayLinks::DumpedTextureCount()
{
  return 0;
}

bool ImGuiOverlayLinks::InputRecordingStatus(bool*, std::string*)
{
  return false;
}

void ImGuiOverlayLinks::ActivePatchCounts(uint32_t* database, uint32_t* game, uint32_t* cheats)
{
  *database = 0;
  *game = 0;
  *cheats = 0;
}

// The pad unit that gives each port its controller type is not built here, so none is listed.
std::vector<OverlayController> ImGuiOverlayLinks::ConnectedControllers()
{
  LinkDefaultReached("ImGuiOverlayLinks::ConnectedControllers");
  return {};
}

namespace {

ImGuiOverlayLinks s_default_links;
std::atomic<ImGuiOverlayLinks*> s_links{&s_default_links};

} // namespace

void ImGuiOverlays::SetLinks(ImGuiOverlayLinks* links)
{
  s_links.store(links ? links : &s_default_links, std::memory_order_release);
}

ImGuiOverlayLinks& ImGuiOverlays::Links()
{
  return *s_links.load(std::memory_order_acquire);
}
