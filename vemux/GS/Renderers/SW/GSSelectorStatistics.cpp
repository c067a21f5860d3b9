#include "vemux/GS/Renderers/SW/GSSelectorStatistics.h"

#include "common/FileSystem.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace VEMUX_ISA {

namespace {

// Counts a key; true when it was seen for the first time.
bool Count(std::map<uint64_t, uint64_t>& keys, uint64_t key)
{
  auto [it, inserted] = keys.try_emplace(key, 0);
  it->second++;
  return inserted;
}

} // namespace

SWSelectorStatistics::SWSelectorStatistics(std::string file, const SWFunctionTables& function_tables)
  : path(std::move(file))
  , tables(function_tables)
{
}

void SWSelectorStatistics::Record(uint64_t selector)
{
  std::lock_guard lock(mutex);
  bool new_key = Count(draw_keys, selector);
  if (SWDrawSelector{.key = selector}.aa1)
    new_key |= Count(draw_keys, SWEdgeKey(selector));
  new_key |= Count(setup_keys, selector & kSWSetupKeyMask);
  draws++;
  if (new_key || draws % 4096 == 0)
    Rewrite();
}

void SWSelectorStatistics::Rewrite()
{
  const std::string temporary = path + ".tmp";
  {
    FileSystem::OwnedFile file = FileSystem::OpenOwnedStdioFile(temporary.c_str(), "w", nullptr);
    if (!file)
      return;
    std::FILE* f = file.get();
    std::fprintf(f, "# zelt vemux sw rasterizer selectors: draws=%llu static_table=%zu\n",
                 static_cast<unsigned long long>(draws), tables.draw_keys);
    for (const auto& [key, count] : draw_keys)
    {
      const bool found = FindFunctionKey(tables.draw, tables.draw_keys, key) < tables.draw_keys;
      std::fprintf(f, "ds %016llX %llu %s %s\n", static_cast<unsigned long long>(key),
                   static_cast<unsigned long long>(count), found ? "static" : "generic",
                   FormatDrawSelector(key).c_str());
    }
    for (const auto& [key, count] : setup_keys)
    {
      const bool found = FindFunctionKey(tables.setup, tables.setup_keys, key) < tables.setup_keys;
      std::fprintf(f, "sp %016llX %llu %s\n", static_cast<unsigned long long>(key),
                   static_cast<unsigned long long>(count), found ? "static" : "generic");
    }
  }
  // A failed rename leaves the temporary file behind, unreported.
  FileSystem::MovePath(temporary.c_str(), path.c_str(), nullptr);
}

void RecordSelectorStatistics(uint64_t selector)
{
  // The variable is read once; the counts live until the process exits.
  static const std::unique_ptr<SWSelectorStatistics> statistics = []() -> std::unique_ptr<SWSelectorStatistics> {
    const char* path = std::getenv("ZELT_VEMUX_GS_SW_KEYS");
    if (!path || !*path)
      return nullptr;
    return std::make_unique<SWSelectorStatistics>(path, StaticFunctionTables());
  }();
  if (statistics)
    statistics->Record(selector);
}

std::string FormatDrawSelector(uint64_t selector)
{
  const SWDrawSelector s{.key = selector};
  const auto u = [](uint64_t field) { return static_cast<int>(field); };
  char text[1024];
  std::snprintf(text, sizeof(text),
                "fpsm:%d zpsm:%d ztst:%d ztest:%d atst:%d afail:%d iip:%d rfb:%d fb:%d zb:%d zw:%d tfx:%d tcc:%d "
                "fst:%d ltf:%d tlu:%d wms:%d wmt:%d mmin:%d lcm:%d tw:%d fba:%d cclamp:%d date:%d datm:%d prim:%d "
                "abe:%d %d%d%d%d fge:%d dthe:%d notest:%d pabe:%d aa1:%d fwrite:%d ftest:%d zoverflow:%d zequal:%d "
                "zclamp:%d edge:%d",
                u(s.fpsm), u(s.zpsm), u(s.ztst), u(s.ztest), u(s.atst), u(s.afail), u(s.iip), u(s.rfb),
                u((selector >> 32) & 3), u((selector >> 35) & 3), u(s.zwrite), u(s.tfx), u(s.tcc), u(s.fst),
                u(s.ltf), u(s.tlu), u(s.wms), u(s.wmt), u(s.mmin), u(s.lcm), u(s.tw), u(s.fba), u(s.cclamp),
                u(s.date), u(s.datm), u(s.prim), u(s.abe), u(s.abea), u(s.abeb), u(s.abec), u(s.abed), u(s.fge),
                u(s.dthe), u(s.notest), u(s.pabe), u(s.aa1), u(s.fwrite), u(s.ftest), u(s.zoverflow), u(s.zequal),
                u(s.zclamp), u(s.edge));
  return text;
}

} // namespace VEMUX_ISA
