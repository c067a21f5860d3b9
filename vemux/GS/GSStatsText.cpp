#include "vemux/GS/GSHotkeys.h"

#include "common/FmtFormatTo.h"
#include "common/SmallString.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSShaderNames.h"

#include <cmath>

namespace {

template <typename... Args>
void Append(SmallStringBase& text, fmt::format_string<Args...> format, Args&&... args)
{
  fmt::memory_buffer buffer;
  fmt::format_to(std::back_inserter(buffer), format, std::forward<Args>(args)...);
  text.append_view(std::string_view(buffer.data(), buffer.size()));
}

const char* RenderAPIName()
{
  return GetRenderAPIName(g_active_gs_device ? g_active_gs_device->QueryRenderAPI() : RenderAPI::None);
}

// Counters that are per-frame averages: whole events shown truncated or rounded up.
int64_t Truncated(double value)
{
  return static_cast<int64_t>(value);
}

int64_t RoundedUp(double value)
{
  return static_cast<int64_t>(std::ceil(value));
}

// Bytes in MiB, at least 0.1 when anything is held.
double Mebibytes(uint64_t bytes)
{
  if (bytes == 0)
    return 0.0;
  return std::max(0.1, static_cast<double>(bytes) / 1048576.0);
}

std::string MemoryAmount(double mebibytes)
{
  if (mebibytes < 10.0)
    return fmt::format("{:.1f}", mebibytes);
  return fmt::format("{:.0f}", std::round(mebibytes));
}

} // namespace

void GSFormatStatsText(SmallStringBase& text)
{
  const double* c = g_gs_perf_counters.averages;
  using P = GSPerfCounters;
  text.make_empty();
  if (g_gs_renderer_type == GSRendererType::Null)
  {
    Append(text, "{} Null", RenderAPIName());
  }
  else if (!GSRendererIsHardware())
  {
    // The fill rate in pixels per second of guest time.
    double rate = static_cast<double>(GSHotkeys::Links().GuestVerticalRate()) * c[P::kTextureCopies];
    const char* unit = "";
    if (rate >= 170000000.0)
      rate /= 1073741824.0, unit = "G";
    else if (rate >= 35000000.0)
      rate /= 1048576.0, unit = "M";
    else if (rate >= 1024.0)
      rate /= 1024.0, unit = "k";
    Append(text, "{} SW | {} SYNP | {} PRIM | {} DRW | {:.2f} SWIZ | {:.2f} UNSWIZ | {:.2f} {}pps", RenderAPIName(),
           Truncated(c[P::kTextureUploads]), Truncated(c[P::kPrim]), Truncated(c[P::kDraw]),
           c[P::kSwizzle] / 1024.0, c[P::kUnswizzle] / 1024.0, rate, unit);
  }
  else if (!g_gs_active_options.HWROV)
  {
    Append(text, "{} HW | {} PRIM | {} DRW | {} DRWC | {} BAR | {} RP | {} RB | {} TC | {} TU", RenderAPIName(),
           Truncated(c[P::kPrim]), Truncated(c[P::kDraw]), RoundedUp(c[P::kDrawCalls]), RoundedUp(c[P::kBarriers]),
           RoundedUp(c[P::kRenderPasses]), RoundedUp(c[P::kReadbacks]), RoundedUp(c[P::kTextureCopies]),
           RoundedUp(c[P::kTextureUploads]));
  }
  else
  {
    Append(text, "{} HW | {} PRIM | {} DRW | {}/{} DRWC | {}/{} BAR | {} RP | {} RB | {}/{} TC | {} TU",
           RenderAPIName(), Truncated(c[P::kPrim]), Truncated(c[P::kDraw]), RoundedUp(c[P::kDrawCalls]),
           RoundedUp(c[P::kDrawCallsROV]), RoundedUp(c[P::kBarriers]), RoundedUp(c[P::kBarriersROV]),
           RoundedUp(c[P::kRenderPasses]), RoundedUp(c[P::kReadbacks]), RoundedUp(c[P::kTextureCopies]),
           RoundedUp(c[P::kTextureCopiesROV]), RoundedUp(c[P::kTextureUploads]));
  }
}

void GSFormatMemoryStatsText(SmallStringBase& text)
{
  text.make_empty();
  GSHotkeyLinks::MemoryUsage usage;
  if (!GSHotkeys::Links().TextureCacheMemory(&usage))
    return;
  const double targets = Mebibytes(usage.targets);
  const double sources = Mebibytes(usage.sources);
  const double pool = Mebibytes(usage.pool);
  if (g_gs_active_options.texture_preloading == 2)
  {
    const double hash_cache = Mebibytes(usage.hash_cache);
    Append(text, "VRAM: {} MB | TGT: {} MB | SRC: {} MB | HC: {} MB | PL: {} MB",
           MemoryAmount(targets + sources + hash_cache + pool), MemoryAmount(targets), MemoryAmount(sources),
           MemoryAmount(hash_cache), MemoryAmount(pool));
  }
  else
  {
    Append(text, "VRAM: {} MB | TGT: {} MB | SRC: {} MB | PL: {} MB", MemoryAmount(targets + sources + pool),
           MemoryAmount(targets), MemoryAmount(sources), MemoryAmount(pool));
  }
}
