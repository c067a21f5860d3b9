// The game database: "GameIndex.yaml" of the resources folder maps disc serials to title records
// (names, region, compatibility, rounding and clamping overrides, game fixes, speed hacks, GS
// hardware fixes, memory-card filters, patches per executable CRC, dynamic patches). It is loaded
// once per process on first use and never changes afterwards.
#pragma once

#include "vemux/Config/Config.h"
#include "vemux/VM/Files/DynamicPatch.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace GameDatabase {

enum class Compatibility : int32_t
{
  Unknown,
  Nothing,
  Intro,
  Menu,
  InGame,
  Playable,
  Perfect,
};

enum class RoundMode : uint8_t
{
  Nearest,
  NegativeInfinity,
  PositiveInfinity,
  Chop,
  Undefined,
};

// Applied as clamp bits: each level switches on one bit more.
enum class ClampMode : int32_t
{
  Undefined = -1,
  Disabled,
  Normal,
  Extra,
  Full,
};

enum class SpeedHackId : int32_t
{
  MvuFlag,
  InstantVU1,
  MTVU,
  EECycleRate,
};

enum class GSHWFixId : int32_t
{
  AutoFlush,
  CPUFramebufferConversion,
  ReadTCOnClose,
  DisableDepthSupport,
  PreloadFrameData,
  DisablePartialInvalidation,
  TextureInsideRT,
  Limit24BitDepth,
  AlignSprite,
  MergeSprite,
  Mipmap,
  AccurateAlphaTest,
  ForceEvenSpritePosition,
  BilinearUpscale,
  NativePaletteDraw,
  EstimateTextureRegion,
  DrawBuffering,
  PCRTCOffsets,
  PCRTCOverscan,
  TrilinearFiltering,
  SkipDrawStart,
  SkipDrawEnd,
  HalfPixelOffset,
  RoundSprite,
  NativeScaling,
  TexturePreloading,
  Deinterlace,
  CPUSpriteRenderBW,
  CPUSpriteRenderLevel,
  CPUCLUTRender,
  GPUTargetCLUT,
  GPUPaletteConversion,
  MinimumBlendingLevel,
  MaximumBlendingLevel,
  RecommendedBlendingLevel,
  RecommendedAccurateAlphaTest,
  RecommendedHWAA1,
  GetSkipCount,
  BeforeDraw,
  MoveHandler,
  Count,
};

struct TitleEntry
{
  std::string name;
  std::string name_sort;
  std::string name_en;
  std::string region;
  Compatibility compat = Compatibility::Unknown;
  RoundMode ee_round_mode = RoundMode::Undefined;
  RoundMode ee_div_round_mode = RoundMode::Undefined;
  RoundMode vu0_round_mode = RoundMode::Undefined;
  RoundMode vu1_round_mode = RoundMode::Undefined;
  ClampMode ee_clamp_mode = ClampMode::Undefined;
  ClampMode vu0_clamp_mode = ClampMode::Undefined;
  ClampMode vu1_clamp_mode = ClampMode::Undefined;
  // Bit numbers of VemuxConfig::GameFixFlags.
  std::vector<int32_t> game_fixes;
  std::vector<std::pair<SpeedHackId, int32_t>> speed_hacks;
  std::vector<std::pair<GSHWFixId, int32_t>> gs_hw_fixes;
  std::vector<std::string> memcard_filters;
  std::unordered_map<uint32_t, std::string> patches;
  std::vector<Patch::DynamicPatch> dynamic_patches;

  // The filters joined with "/".
  std::string MemcardFiltersJoined() const;
  // The patch text for the CRC, else the one for CRC 0 ("default"); null for CRC 0 itself.
  const std::string* FindPatch(uint32_t crc) const;

  // Rounding, clamping, speed hacks and game fixes onto the configuration; with `apply` false
  // nothing changes and every set value is logged as skipped.
  void ApplyGameFixes(VemuxConfig& config, bool apply) const;
  // The hardware renderer's fixes onto the GS options, with the notices about fixes that manual
  // settings block or that the game recommends.
  void ApplyGSHardwareFixes(VemuxConfig::GraphicsOptions& options) const;
};

// Loads the database on the first call; concurrent first callers wait for that load.
void EnsureLoaded();
// Serials are case-insensitive.
const TitleEntry* FindTitle(std::string_view serial);

// Whether skipping the fix in manual mode loses nothing: the options already give its result.
bool IsGSHardwareFixAlreadySet(const VemuxConfig::GraphicsOptions& options, GSHWFixId id, int32_t value);

// Empty beyond the last.
const char* GetGSHWFixName(GSHWFixId id);
const char* GetRoundModeName(RoundMode mode);

} // namespace GameDatabase
