#include "common/FmtFormatTo.h"
#include "common/HostPlatform.h"
#include "common/PerfTimer.h"
#include "vemux/Config/BuildVersion.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSShaderNames.h"
#include "vemux/ImGui/ImGuiOverlayFrame.h"

#include <cctype>
#include <cmath>

namespace ImGuiOverlays::Internal {
namespace {

using Line = InlineSmallString<256>;

// The texts are rebuilt at most ten times a second (the processor line every five seconds);
// other frames draw what was kept. Both timers start at zero, so the first frame rebuilds.
struct PerformanceOverlayState
{
  uint64_t refresh_start = 0;
  uint64_t hardware_start = 0;
  Line rates; // line A
  ImU32 rates_colour = kWhite;
  Line gs_stats, gs_memory, frame_times; // B1, B2, B3
  Line resolution;                        // C
  Line processor, adapter;                // D1, D2
  Line ee_usage, gs_usage, vu_usage;      // E1, E2, E3
  std::vector<Line> worker_usage;         // only grows
  Line capture_usage, gpu_usage, descriptor_heaps, shader_invocations;
  // What the last frame drew, for tests.
  std::vector<std::string> drawn;
};

PerformanceOverlayState s;

template <typename... Args>
void Append(SmallStringBase& text, fmt::format_string<Args...> format, Args&&... args)
{
  fmt::memory_buffer buffer;
  fmt::format_to(std::back_inserter(buffer), format, std::forward<Args>(args)...);
  text.append_view(std::string_view(buffer.data(), buffer.size()));
}

bool ValueFirst(char c)
{
  return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool IsAsciiLetter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "<digits>x<digits>", a resolution.
bool IsResolution(std::string_view word)
{
  const size_t x = word.find_first_of("xX");
  if (x == std::string_view::npos || x == 0 || x + 1 == word.size())
    return false;
  for (size_t i = 0; i < word.size(); i++)
  {
    if (i != x && !std::isdigit(static_cast<unsigned char>(word[i])))
      return false;
  }
  return true;
}

// The bold range of one segment, relative to its start; empty when it has none.
std::pair<size_t, size_t> SegmentBoldRange(std::string_view segment)
{
  if (segment.empty())
    return {0, 0};
  const size_t colon = segment.find(':');
  if (colon != std::string_view::npos)
    return {0, colon + 1};
  if (!ValueFirst(segment[0]))
    return {0, segment.size()};

  const size_t first_space = segment.find(' ');
  if (first_space != std::string_view::npos && first_space + 1 < segment.size() &&
      IsResolution(segment.substr(0, first_space)))
  {
    // A resolution with its mode names: bold the names, but not a parenthesised tail.
    std::pair<size_t, size_t> range{first_space + 1, segment.size()};
    size_t last = segment.find_last_not_of(" \t\r\n");
    if (last != std::string_view::npos && segment[last] == ')')
    {
      const size_t open = segment.rfind('(', last);
      if (open != std::string_view::npos && open > range.first && segment[open - 1] == ' ')
        range.second = open - 1;
    }
    return range;
  }

  // A value with a unit: bold the unit.
  const size_t last_space = segment.rfind(' ');
  if (last_space == std::string_view::npos || last_space + 1 == segment.size())
    return {0, 0};
  for (size_t i = last_space + 1; i < segment.size(); i++)
  {
    if (!IsAsciiLetter(segment[i]))
      return {0, 0};
  }
  return {last_space + 1, segment.size()};
}

void DrawLine(OverlayFrame& frame, const SmallStringBase& text, ImU32 colour)
{
  const std::string_view view(text.c_str(), text.length());
  const ImVec2 size = MeasureText(frame, view);
  const float x = ImGuiOverlays::AnchorX(g_gs_active_options.OsdPerformancePos, frame.margin, size.x, frame.width);
  const float y = frame.cursor;
  DrawShadowedText(frame, x, y, colour, view);
  if (g_gs_active_options.OsdBoldText)
  {
    for (const auto& [start, end] : BoldRanges(view))
    {
      const float p = MeasureText(frame, view.substr(0, start)).x;
      const std::string_view label = view.substr(start, end - start);
      frame.draw_list->AddText(frame.font, frame.font_size, ImVec2(x + p, y), colour, label.data(),
                               label.data() + label.size());
      frame.draw_list->AddText(frame.font, frame.font_size, ImVec2(x + p + 0.6f, y), colour, label.data(),
                               label.data() + label.size());
    }
  }
  frame.cursor += size.y + frame.spacing;
  s.drawn.emplace_back(view);
}

void BuildRatesLine(const OverlayPerformanceStats& stats)
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  Line& text = s.rates;
  text.make_empty();
  auto prefix = [&text]() { return text.empty() ? "" : " | "; };
  if (o.OsdShowFPS)
  {
    if (stats.frame_rate_source == 2)
      Append(text, "FPS: {:.2f} [B]", stats.internal_frame_rate);
    else if (stats.frame_rate_source == 1)
      Append(text, "FPS: {:.2f} [P]", stats.internal_frame_rate);
    else
      text.append_cstr("FPS: N/A");
  }
  if (o.OsdShowVPS)
    Append(text, "{}VPS: {:.2f}", prefix(), stats.vsyncs_per_second);
  if (o.OsdShowSpeed)
  {
    Append(text, "{}Speed: {}%", prefix(), std::lround(stats.speed_percent));
    const float target = Links().TargetSpeed();
    if (target != 0.0f)
      Append(text, " (T: {:.0f}%)", target * 100.0f);
    else
      text.append_cstr(" (T: Max)");
  }
  if (o.OsdShowVersion)
    Append(text, "{}VEMUX {}", prefix(), kBuildVersion);
  s.rates_colour = stats.speed_percent < 95.0f  ? IM_COL32(255, 100, 100, 255) :
                   stats.speed_percent > 105.0f ? IM_COL32(100, 255, 100, 255) :
                                                  kWhite;
}

void BuildAdapterLine()
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  s.adapter.make_empty();
  const char* suffix = "";
  if (o.Renderer != GSRendererType::Software)
  {
    if (o.HWROV && o.UseDebugDevice)
      suffix = " (Debug & ROV)";
    else if (o.HWROV)
      suffix = " (ROV)";
    else if (o.UseDebugDevice)
      suffix = " (Debug)";
  }
  Append(s.adapter, "GPU: {}{}", g_active_gs_device ? g_active_gs_device->GetName() : std::string(), suffix);
}

void BuildUsageLine(Line& text, std::string_view label, double load, double ms)
{
  text.assign_view(label);
  AppendUsage(text, load, ms);
}

bool VU1ThreadInUse()
{
  return g_emulator_config.Cpu.Recompiler.EnableVU1 && g_emulator_config.Speedhacks.vuThread;
}

} // namespace

std::vector<std::pair<size_t, size_t>> BoldRanges(std::string_view text)
{
  std::vector<std::pair<size_t, size_t>> ranges;
  size_t start = 0;
  for (;;)
  {
    const size_t separator = text.find(" | ", start);
    const size_t end = separator == std::string_view::npos ? text.size() : separator;
    const auto [first, last] = SegmentBoldRange(text.substr(start, end - start));
    if (last > first)
      ranges.emplace_back(start + first, start + last);
    if (separator == std::string_view::npos)
      break;
    start = separator + 3;
  }
  return ranges;
}

void AppendUsage(SmallStringBase& text, double load, double ms_per_frame)
{
  if (load >= 99.95)
    Append(text, "100% ({:.2f}ms)", ms_per_frame);
  else
    Append(text, "{:.1f}% ({:.2f}ms)", load, ms_per_frame);
}

void FormatProcessorLine(SmallStringBase& text, std::string_view name, uint32_t performance_cores,
                         uint32_t efficiency_cores, uint32_t logical_processors)
{
  text.make_empty();
  Append(text, "CPU: {}", name.empty() ? std::string_view("Unknown") : name);
  if (efficiency_cores > 0 && performance_cores + efficiency_cores != logical_processors)
    Append(text, " ({}P/{}E/{}T)", performance_cores, efficiency_cores, logical_processors);
  else if (efficiency_cores > 0)
    Append(text, " ({}P/{}E)", performance_cores, efficiency_cores);
  else
    Append(text, " ({}C/{}T)", performance_cores, logical_processors);
}

std::vector<std::string> PerformanceLineTexts()
{
  return s.drawn;
}

ImU32 RatesLineColour()
{
  return s.rates_colour;
}

void ResetPerformanceCache()
{
  s = PerformanceOverlayState();
}

void DrawPerformanceBlock(OverlayFrame& frame)
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  ImGuiOverlayLinks& links = Links();
  s.drawn.clear();

  // The block's height is taken as 15 lines at the bottom and 8 in the middle.
  const uint8_t anchor = static_cast<uint8_t>(o.OsdPerformancePos);
  if (anchor >= 7 && anchor <= 9)
    frame.cursor = frame.height - frame.margin - (frame.line_height * 15.0f + 14.0f * frame.spacing);
  else if (anchor >= 4 && anchor <= 6)
    frame.cursor = (frame.height - frame.line_height * 8.0f) * 0.5f;

  const uint64_t now = Ticks();
  const bool rebuild = now - s.refresh_start >= PerfTimer::NanosecondsToTicks(100000000.0);
  if (rebuild)
    s.refresh_start = now;

  OverlayPerformanceStats stats;
  if (rebuild)
    links.ReadPerformanceStats(&stats);

  if (o.OsdShowFPS || o.OsdShowVPS || o.OsdShowSpeed || o.OsdShowVersion)
  {
    if (rebuild)
      BuildRatesLine(stats);
    // An empty line takes no room, so the block does not jump between rebuilds.
    if (!s.rates.empty())
      DrawLine(frame, s.rates, s.rates_colour);
  }

  if (o.OsdShowGSStats)
  {
    if (rebuild)
    {
      links.FormatGSStats(s.gs_stats);
      links.FormatGSMemoryStats(s.gs_memory);
      s.frame_times.make_empty();
      Append(s.frame_times, "{} QF | Min: {:.2f}ms | Avg: {:.2f}ms | Max: {:.2f}ms", links.QueuedFrameCount() - 1,
             stats.minimum_frame_time, stats.average_frame_time, stats.maximum_frame_time);
    }
    if (!s.gs_stats.empty())
      DrawLine(frame, s.gs_stats, kWhite);
    if (!s.gs_memory.empty())
      DrawLine(frame, s.gs_memory, kWhite);
    DrawLine(frame, s.frame_times, kWhite);
  }

  if (o.OsdShowResolution)
  {
    if (rebuild)
    {
      uint32_t width = 0, height = 0;
      links.InternalResolution(&width, &height);
      s.resolution.make_empty();
      Append(s.resolution, "{}x{} {} {}", width, height, links.VideoModeName(), links.InterlaceModeName());
    }
    DrawLine(frame, s.resolution, kWhite);
  }

  if (o.OsdShowHardwareInfo)
  {
    if (now - s.hardware_start >= PerfTimer::NanosecondsToTicks(5000000000.0))
    {
      s.hardware_start = now;
      const HostPlatform::ProcessorInfo& cpu = HostPlatform::ProcessorSummary();
      FormatProcessorLine(s.processor, cpu.name, cpu.fast_cores, cpu.other_cores, cpu.logical_processors);
    }
    if (rebuild)
      BuildAdapterLine();
    DrawLine(frame, s.processor, kWhite);
    DrawLine(frame, s.adapter, kWhite);
  }

  if (o.OsdShowCPU)
  {
    const VemuxConfig::SpeedTweakOptions& speed = g_emulator_config.Speedhacks;
    if (rebuild)
    {
      if (speed.EECycleRate != 0 || speed.EECycleSkip != 0)
      {
        s.ee_usage.make_empty();
        Append(s.ee_usage, "EE[{}/{}]: ", speed.EECycleRate, speed.EECycleSkip);
        AppendUsage(s.ee_usage, stats.ee_load, stats.ee_ms);
      }
      else
      {
        BuildUsageLine(s.ee_usage, "EE: ", stats.ee_load, stats.ee_ms);
      }
      BuildUsageLine(s.gs_usage, "GS: ", stats.gs_load, stats.gs_ms);
      if (VU1ThreadInUse())
        BuildUsageLine(s.vu_usage, "VU: ", stats.vu_load, stats.vu_ms);
      if (stats.gs_worker_count > s.worker_usage.size())
        s.worker_usage.resize(stats.gs_worker_count);
      for (uint32_t i = 0; i < stats.gs_worker_count; i++)
      {
        double load = 0.0, ms = 0.0;
        links.GSWorkerUsage(i, &load, &ms);
        Line& text = s.worker_usage[i];
        text.make_empty();
        Append(text, "SW-{}: ", i);
        AppendUsage(text, load, ms);
      }
      if (links.IsCaptureActive())
        BuildUsageLine(s.capture_usage, "CAP: ", stats.capture_load, stats.capture_ms);
    }
    DrawLine(frame, s.ee_usage, kWhite);
    DrawLine(frame, s.gs_usage, kWhite);
    if (VU1ThreadInUse())
      DrawLine(frame, s.vu_usage, kWhite);
    // Workers counted now that no rebuild saw are drawn from the next rebuild on.
    OverlayPerformanceStats counts;
    links.ReadPerformanceStats(&counts);
    const size_t workers = std::min<size_t>(counts.gs_worker_count, s.worker_usage.size());
    for (size_t i = 0; i < workers; i++)
      DrawLine(frame, s.worker_usage[i], kWhite);
    if (links.IsCaptureActive())
      DrawLine(frame, s.capture_usage, kWhite);
  }

  if (o.OsdShowGPU)
  {
    if (rebuild)
      BuildUsageLine(s.gpu_usage, "GPU: ", stats.gpu_load, stats.gpu_ms);
    DrawLine(frame, s.gpu_usage, kWhite);
  }

  if (o.OsdShowGPUDebug && g_active_gs_device && g_active_gs_device->QueryRenderAPI() == RenderAPI::D3D12)
  {
    if (rebuild)
    {
      uint32_t used[3] = {}, capacity[3] = {};
      links.DescriptorHeapUsage(used, capacity);
      s.descriptor_heaps.make_empty();
      Append(s.descriptor_heaps, "D3D12 Descriptor Heaps | SRV/UAV: {}/{} | RTV: {}/{} | DSV {}/{}", used[0],
             capacity[0], used[1], capacity[1], used[2], capacity[2]);
    }
    DrawLine(frame, s.descriptor_heaps, kWhite);
  }

  if (o.OsdShowGPUStats)
  {
    if (rebuild)
    {
      s.shader_invocations.make_empty();
      Append(s.shader_invocations, "VSI: {} | PSI: {}", ImGuiOverlays::FormatShortCount(stats.vertex_shader_invocations),
             ImGuiOverlays::FormatShortCount(stats.pixel_shader_invocations));
    }
    DrawLine(frame, s.shader_invocations, kWhite);
  }
}

} // namespace ImGuiOverlays::Internal
