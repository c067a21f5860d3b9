#include "vemux/Config/Config.h"

#include "common/SettingsWrapper.h"
#include "vemux/Config/NumberedSections.h"

#include <algorithm>

void VemuxConfig::AchievementServiceOptions::SyncSettings(SettingsWrapper& wrap)
{
  static constexpr const char* kSection = "Achievements";
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, Enabled);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, ChallengeMode);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, EncoreMode);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SpectatorMode);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UnofficialTestMode);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, Notifications);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, LeaderboardNotifications);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, SoundEffects);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, InfoSound);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, UnlockSound);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, LBSubmitSound);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, Overlays);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, LBOverlays);
  SETTINGS_SYNC_UINT(wrap, kSection, NotificationsDuration);
  SETTINGS_SYNC_UINT(wrap, kSection, LeaderboardsDuration);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, OverlayPosition);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, NotificationPosition);
  SETTINGS_SYNC_STRING(wrap, kSection, InfoSoundName);
  SETTINGS_SYNC_STRING(wrap, kSection, UnlockSoundName);
  SETTINGS_SYNC_STRING(wrap, kSection, LBSubmitSoundName);

  if (wrap.IsReading())
  {
    NotificationsDuration = std::clamp(NotificationsDuration, 3u, 30u);
    LeaderboardsDuration = std::clamp(LeaderboardsDuration, 3u, 30u);
  }
}

bool VemuxConfig::AchievementServiceOptions::operator!=(const AchievementServiceOptions& other) const
{
  return bitset != other.bitset || NotificationsDuration != other.NotificationsDuration ||
         LeaderboardsDuration != other.LeaderboardsDuration || OverlayPosition != other.OverlayPosition ||
         NotificationPosition != other.NotificationPosition;
}

const char* const VemuxConfig::DebugAnalysisOptions::RunConditionNames[] = {
  "Always", "If Debugger Is Open", "Never", nullptr,
};

const char* const VemuxConfig::DebugAnalysisOptions::FunctionScanModeNames[] = {
  "Scan From ELF", "Scan From Memory", "Skip", nullptr,
};

void VemuxConfig::DebugAnalysisOptions::SyncSettings(SettingsWrapper& wrap)
{
  static constexpr const char* kSection = "Debugger/Analysis";
  SyncEnumField(wrap, kSection, "RunCondition", RunConditionNames, RunCondition);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, GenerateSymbolsForIRXExports);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, AutomaticallySelectSymbolsToClear);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, ImportSymbolsFromELF);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, DemangleSymbols);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, DemangleParameters);
  SyncEnumField(wrap, kSection, "FunctionScanMode", FunctionScanModeNames, FunctionScanMode);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, CustomFunctionScanRange);
  SETTINGS_SYNC_STRING(wrap, kSection, FunctionScanStartAddress);
  SETTINGS_SYNC_STRING(wrap, kSection, FunctionScanEndAddress);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, GenerateFunctionHashes);

  // Reading replaces the lists, so a record loaded twice holds each stored entry once.
  if (wrap.IsReading())
  {
    SymbolSources.clear();
    ExtraSymbolFiles.clear();
  }

  static constexpr const char* kSourcesSection = "Debugger/Analysis/SymbolSources";
  static constexpr const char* kSourcesPrefix = "Debugger/Analysis/SymbolSources/";
  const size_t source_count = SyncNumberedSectionCount(wrap, kSourcesSection, SymbolSources.size(), kSourcesPrefix,
                                                       {"Name", "ClearDuringAnalysis"});
  for (size_t i = 0; i < source_count; i++)
  {
    const std::string section = NumberedSection(kSourcesPrefix, i);
    SymbolSource source = wrap.IsWriting() ? SymbolSources[i] : SymbolSource();
    wrap.SyncString(section.c_str(), "Name", source.Name, source.Name);
    source.ClearDuringAnalysis = wrap.SyncBitBool(section.c_str(), "ClearDuringAnalysis", source.ClearDuringAnalysis,
                                                  source.ClearDuringAnalysis);
    if (wrap.IsReading())
      SymbolSources.push_back(std::move(source));
  }

  static constexpr const char* kFilesSection = "Debugger/Analysis/ExtraSymbolFiles";
  static constexpr const char* kFilesPrefix = "Debugger/Analysis/ExtraSymbolFiles/";
  const size_t file_count = SyncNumberedSectionCount(wrap, kFilesSection, ExtraSymbolFiles.size(), kFilesPrefix,
                                                     {"Path", "BaseAddress", "Condition"});
  for (size_t i = 0; i < file_count; i++)
  {
    const std::string section = NumberedSection(kFilesPrefix, i);
    ExtraSymbolFile file = wrap.IsWriting() ? ExtraSymbolFiles[i] : ExtraSymbolFile();
    wrap.SyncString(section.c_str(), "Path", file.Path, file.Path);
    wrap.SyncString(section.c_str(), "BaseAddress", file.BaseAddress, file.BaseAddress);
    wrap.SyncString(section.c_str(), "Condition", file.Condition, file.Condition);
    if (wrap.IsReading())
      ExtraSymbolFiles.push_back(std::move(file));
  }
}
