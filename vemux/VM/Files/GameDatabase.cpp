#include "vemux/VM/Files/GameDatabase.h"
#include "vemux/VM/Files/GameDatabaseLoader.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/PerfTimer.h"
#include "common/TextUtil.h"
#include "common/YAML.h"
#include "vemux/Config/EmuFolders.h"

#include <iterator>
#include <mutex>

namespace {

constexpr const char* kGSHWFixNames[] = {
  "autoFlush",
  "cpuFramebufferConversion",
  "readTCOnClose",
  "disableDepthSupport",
  "preloadFrameData",
  "disablePartialInvalidation",
  "textureInsideRT",
  "limit24BitDepth",
  "alignSprite",
  "mergeSprite",
  "mipmap",
  "accurateAlphaTest",
  "forceEvenSpritePosition",
  "bilinearUpscale",
  "nativePaletteDraw",
  "estimateTextureRegion",
  "drawBuffering",
  "PCRTCOffsets",
  "PCRTCOverscan",
  "trilinearFiltering",
  "skipDrawStart",
  "skipDrawEnd",
  "halfPixelOffset",
  "roundSprite",
  "nativeScaling",
  "texturePreloading",
  "deinterlace",
  "cpuSpriteRenderBW",
  "cpuSpriteRenderLevel",
  "cpuCLUTRender",
  "gpuTargetCLUT",
  "gpuPaletteConversion",
  "minimumBlendingLevel",
  "maximumBlendingLevel",
  "recommendedBlendingLevel",
  "recommendedAccurateAlphaTest",
  "recommendedHWAA1",
  "getSkipCount",
  "beforeDraw",
  "moveHandler",
};
static_assert(std::size(kGSHWFixNames) == static_cast<size_t>(GameDatabase::GSHWFixId::Count));

constexpr const char* kRoundModeNames[] = {"Nearest", "NegativeInfinity", "PositiveInfinity", "Chop"};

GameDatabase::Internal::TitleMap s_titles;
std::once_flag s_load_once;

} // namespace

namespace GameDatabase {

const char* GetGSHWFixName(GSHWFixId id)
{
  const auto index = static_cast<size_t>(id);
  return index < std::size(kGSHWFixNames) ? kGSHWFixNames[index] : "";
}

const char* GetRoundModeName(RoundMode mode)
{
  const auto index = static_cast<size_t>(mode);
  return index < std::size(kRoundModeNames) ? kRoundModeNames[index] : "";
}

std::string TitleEntry::MemcardFiltersJoined() const
{
  std::string joined;
  for (const std::string& filter : memcard_filters)
  {
    if (!joined.empty())
      joined += '/';
    joined += filter;
  }
  return joined;
}

const std::string* TitleEntry::FindPatch(uint32_t crc) const
{
  if (crc == 0)
    return nullptr;
  auto found = patches.find(crc);
  if (found == patches.end())
    found = patches.find(0);
  return found != patches.end() ? &found->second : nullptr;
}

void EnsureLoaded()
{
  std::call_once(s_load_once,
                 [] { Internal::LoadDatabaseFile(Path::Join(EmuFolders::Resources, "GameIndex.yaml"), &s_titles); });
}

const TitleEntry* FindTitle(std::string_view serial)
{
  EnsureLoaded();
  const auto found = s_titles.find(TextUtil::ToLowerCopy(serial));
  return found != s_titles.end() ? &found->second : nullptr;
}

} // namespace GameDatabase

namespace GameDatabase::Internal {

void LoadDatabaseFile(const std::string& path, TitleMap* titles)
{
  PerfTimer timer;
  LogInfo("GameDB: Has not been initialized yet, initializing...");
  const std::optional<std::string> text = FileSystem::LoadFileText(path.c_str());
  if (!text)
  {
    Logger::WriteText(3, kLogErrorColor, "GameDB: Unable to open GameDB file, file does not exist.");
    return;
  }
  Error error;
  if (!ParseDatabaseText(*text, titles, &error))
  {
    Logger::FormatAndWrite(3, kLogErrorColor, "GameDB: Failed to parse game database file {}:", path);
    Logger::WriteText(3, kLogErrorColor, error.description);
    return;
  }
  LogInfo("GameDB: %zu games on record (loaded in %.2fms)", titles->size(), timer.ElapsedMilliseconds());
}

bool ParseDatabaseText(std::string_view text, TitleMap* titles, Error* error)
{
  // Anchors and aliases are resolved: an entry or value written once and named again means the same.
  const std::optional<YAML::Node> root = ParseYAMLFromString(text, "GameIndex.yaml", error, true);
  if (!root)
    return false;
  if (!root->IsMap())
    return true;
  for (const auto& pair : *root)
  {
    if (!pair.first.IsScalar())
      continue;
    std::string serial = TextUtil::ToLowerCopy(pair.first.Scalar());
    if (titles->count(serial) != 0)
    {
      Logger::FormatAndWrite(3, kLogErrorColor,
                             "GameDB: Duplicate serial '{}' found in GameDB. Skipping, Serials are case-insensitive!",
                             serial);
      continue;
    }
    if (!pair.second.IsMap())
    {
      Logger::FormatAndWrite(3, kLogErrorColor,
                             "GameDB: Could not deserialize the value of '{}' for serial: '{}'. Skipping!",
                             pair.first.Scalar(), serial);
      continue;
    }
    TitleEntry entry = ParseTitleEntry(serial, pair.second);
    titles->emplace(std::move(serial), std::move(entry));
  }
  return true;
}

const TitleMap& LoadedTitles()
{
  return s_titles;
}

} // namespace GameDatabase::Internal
