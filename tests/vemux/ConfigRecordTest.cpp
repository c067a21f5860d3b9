#include "vemux/Config/Config.h"

#include "common/MemorySettingsInterface.h"
#include "common/SettingsWrapper.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/USB/USBDeviceTypes.h"

#include "RecordStore.h"
#include "ScratchFiles.h"
#include "VisitRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void ExpectSameRuntimeState(const VemuxConfig& a, const VemuxConfig& b)
{
  EXPECT_EQ(a.CurrentIrxPath, b.CurrentIrxPath);
  EXPECT_EQ(a.CurrentGameArgs, b.CurrentGameArgs);
  EXPECT_EQ(a.CurrentAspectRatio, b.CurrentAspectRatio);
  EXPECT_EQ(a.CurrentCustomAspectRatio, b.CurrentCustomAspectRatio);
  for (size_t slot = 0; slot < std::size(a.MemoryCards); slot++)
    EXPECT_EQ(a.MemoryCards[slot].Type, b.MemoryCards[slot].Type) << slot;
}

// Keys that only the full visit writes: ports, pads and multitap switches.
const std::pair<const char*, const char*> kPortKeys[] = {
  {"USB1", "Type"}, {"USB2", "Type"}, {"Pad1", "Type"}, {"Pad8", "Type"}, {"Pad", "MultitapPort1"}, {"Pad", "MultitapPort2"},
};

} // namespace

TEST(ConfigRecord, DefaultsMatchTheirWords)
{
  const VemuxConfig config;
  EXPECT_EQ(config.bitset, 0x239908u);
  EXPECT_TRUE(config.EnablePatches && config.EnableFastBoot && config.EnableRecordingTools && config.EnableGameFixes &&
              config.UseSavestateSelector && config.InhibitScreensaver && config.BackupSavestate &&
              config.WarnAboutUnsafeSettings);
  EXPECT_EQ(config.Profiler.bitset, 0xFFFFFFFEu);
  EXPECT_FALSE(config.Profiler.Enabled);
  EXPECT_TRUE(config.Profiler.RecBlocks_VU1);
  EXPECT_EQ(config.PadTypes[0], 1);
  EXPECT_EQ(config.USB[0].DeviceType, -1);
  EXPECT_EQ(config.MemoryCards[0].Filename, "Mcd001.ps2");
  EXPECT_TRUE(config.MemoryCards[1].Enabled);
  EXPECT_EQ(config.MemoryCards[7].Filename, "Mcd-Multitap2-Slot04.ps2");
  EXPECT_FALSE(config.MemoryCards[2].Enabled);
  EXPECT_EQ(config.MemoryCards[2].Type, 1u);
}

TEST(ConfigRecord, DefaultRecordSavedAndLoadedBackEqualsTheDefaults)
{
  MemorySettingsInterface si;
  VemuxConfig saved;
  SaveRecord(saved, si);
  VemuxConfig loaded;
  LoadRecord(loaded, si);
  const VemuxConfig defaults;
  EXPECT_EQ(StoredSettingsOf(loaded), StoredSettingsOf(defaults));
  ExpectSameRuntimeState(loaded, defaults);
  EXPECT_TRUE(loaded.GS == defaults.GS);
  EXPECT_TRUE(loaded.Framerate == defaults.Framerate);
  EXPECT_TRUE(loaded.Profiler == defaults.Profiler);
}

TEST(ConfigRecord, ChangedRecordSavedAndLoadedBackKeepsEverySetting)
{
  VemuxConfig changed;
  changed.bitset = ~changed.bitset & 0x3FFFFFu;
  changed.GS.filter = 0;
  changed.GS.Renderer = GSRendererType::Software;
  changed.Profiler.Enabled = true;
  changed.Framerate.UseVSyncForTiming = true;
  changed.Framerate.SlomoScalar = 0.25f;
  changed.SavestateCompressionRatio = 3;
  changed.PadTypes[4] = 3;
  changed.MultitapPort2 = true;
  changed.BiosFile = "scph.bin";
  changed.MemoryCards[5].Enabled = true;
  changed.MemoryCards[5].Filename = "other.ps2";
  changed.RtcYear = 24;
  changed.BlockDumpSaveDirectory = "/blocks";

  MemorySettingsInterface si;
  SaveRecord(changed, si);
  VemuxConfig loaded;
  LoadRecord(loaded, si);
  EXPECT_EQ(StoredSettingsOf(loaded), StoredSettingsOf(changed));
  EXPECT_NE(StoredSettingsOf(loaded), StoredSettingsOf(VemuxConfig()));
}

TEST(ConfigRecord, EmptyStoreOnlySetsTheCurrentAspectRatio)
{
  const struct
  {
    const char* stored; // null: no key
    AspectRatioType current;
    float custom;
  } cases[] = {{nullptr, AspectRatioType::Auto4_3_3_2, 0.0f}, {"16:9", AspectRatioType::R16_9, 1.5f}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.stored ? c.stored : "(missing)");
    MemorySettingsInterface si;
    if (c.stored)
      si.SetStringValue("EmuCore/GS", "AspectRatio", c.stored);
    VemuxConfig config;
    config.CurrentAspectRatio = AspectRatioType::Stretch;
    config.CurrentCustomAspectRatio = 1.5f;
    LoadRecord(config, si);
    EXPECT_EQ(config.CurrentAspectRatio, c.current);
    EXPECT_EQ(config.CurrentCustomAspectRatio, c.custom);
    if (!c.stored)
    {
      EXPECT_EQ(StoredSettingsOf(config), StoredSettingsOf(VemuxConfig()));
    }
  }
}

TEST(ConfigRecord, PadTypesLoadByNameAndUnknownNamesDisconnect)
{
  const struct
  {
    const char* stored;
    uint8_t type;
    bool logs;
  } cases[] = {{"Popn", 5, false}, {"None", 0, false}, {"Jogcon", 3, false}, {"popn", 0, true}, {"", 0, true}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.stored);
    MemorySettingsInterface si;
    si.SetStringValue("Pad3", "Type", c.stored);
    VemuxConfig config;
    config.PadTypes[2] = 2;
    LogCapture log;
    LoadRecord(config, si);
    EXPECT_EQ(config.PadTypes[2], c.type);
    EXPECT_EQ(config.PadTypes[0], 1); // a missing key keeps the current type
    EXPECT_EQ(log.Text(),
              c.logs ? "Invalid controller type " + std::string(c.stored) + " specified in config, disconnecting.\n" : "");
  }
}

TEST(ConfigRecord, UsbPortsLoadByRegisteredNameWithTheirSubtype)
{
  const int32_t wheel = USB::RegisterDeviceType("RecordTestWheel");
  const struct
  {
    const char* stored;
    const char* subtype; // null: no key
    int32_t type;
    uint32_t loaded_subtype;
  } cases[] = {
    {"None", "3", -1, 7},           // no device: the subtype is not read and stays
    {"RecordTestWheel", "3", wheel, 3},
    {"RecordTestWheel", nullptr, wheel, 0}, // a missing subtype is 0, not the current value
    {"recordtestwheel", "3", -1, 7},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.stored);
    MemorySettingsInterface si;
    si.SetStringValue("USB1", "Type", c.stored);
    if (c.subtype)
      si.SetStringValue("USB1", "RecordTestWheel_subtype", c.subtype);
    VemuxConfig config;
    config.USB[0].DeviceSubtype = 7;
    LoadRecord(config, si);
    EXPECT_EQ(config.USB[0].DeviceType, c.type);
    EXPECT_EQ(config.USB[0].DeviceSubtype, c.loaded_subtype);
  }

  VemuxConfig config;
  config.USB[1] = {wheel, 2};
  MemorySettingsInterface si;
  SaveRecord(config, si);
  EXPECT_EQ(si.ReadStringValue("USB2", "Type", ""), "RecordTestWheel");
  EXPECT_EQ(si.ReadStringValue("USB2", "RecordTestWheel_subtype", ""), "2");
  EXPECT_FALSE(si.HasValue("USB1", "None_subtype"));
}

TEST(ConfigRecord, MemoryCardKeysFollowTheSlotTable)
{
  const struct
  {
    const char* enable_key;
    const char* file_key;
  } keys[] = {
    {"Slot1_Enable", "Slot1_Filename"},
    {"Slot2_Enable", "Slot2_Filename"},
    {"Multitap1_Slot2_Enable", "Multitap1_Slot2_Filename"},
    {"Multitap1_Slot3_Enable", "Multitap1_Slot3_Filename"},
    {"Multitap1_Slot4_Enable", "Multitap1_Slot4_Filename"},
    {"Multitap2_Slot2_Enable", "Multitap2_Slot2_Filename"},
    {"Multitap2_Slot3_Enable", "Multitap2_Slot3_Filename"},
    {"Multitap2_Slot4_Enable", "Multitap2_Slot4_Filename"},
  };
  MemorySettingsInterface si;
  for (size_t slot = 0; slot < std::size(keys); slot++)
  {
    si.SetBoolValue("MemoryCards", keys[slot].enable_key, slot % 2 == 0);
    si.SetStringValue("MemoryCards", keys[slot].file_key, ("card" + std::to_string(slot)).c_str());
  }
  VemuxConfig config;
  LoadRecord(config, si);
  for (size_t slot = 0; slot < std::size(keys); slot++)
  {
    SCOPED_TRACE(slot);
    EXPECT_EQ(config.MemoryCards[slot].Enabled, slot % 2 == 0);
    EXPECT_EQ(config.MemoryCards[slot].Filename, "card" + std::to_string(slot));
  }
}

TEST(ConfigRecord, CopyAndClearTouchOnlyTheCoreKeys)
{
  MemorySettingsInterface source;
  source.SetBoolValue("EmuCore", "EnableCheats", true);
  source.SetBoolValue("EmuCore", "EnableWideScreenPatches", true);
  source.SetStringValue("Pad1", "Type", "Guitar");
  source.SetStringValue("USB1", "Type", "None");

  MemorySettingsInterface game;
  VemuxConfig::CopySettingsBetween(&game, &source);
  EXPECT_TRUE(game.ReadBoolValue("EmuCore", "EnableCheats", false));
  EXPECT_TRUE(game.ReadBoolValue("EmuCore", "EnablePatches", false)); // the defaults of keys the source lacks
  EXPECT_EQ(game.ReadStringValue("MemoryCards", "Slot1_Filename", ""), "Mcd001.ps2");
  for (const auto& [section, key] : kPortKeys)
    EXPECT_FALSE(game.HasValue(section, key)) << section << "/" << key;

  VemuxConfig::ClearPerGamePatchKeys(&game);
  EXPECT_FALSE(game.HasValue("EmuCore", "EnableWideScreenPatches"));
  EXPECT_FALSE(game.HasValue("EmuCore", "EnableNoInterlacingPatches"));
  EXPECT_TRUE(game.HasValue("EmuCore", "EnableCheats"));

  MemorySettingsInterface full;
  VemuxConfig config;
  SaveRecord(config, full);
  full.SetStringValue("EmuCore", "NotARecordKey", "stays");
  VemuxConfig::ClearSettingsIn(&full);
  EXPECT_FALSE(full.HasValue("EmuCore", "EnableCheats"));
  EXPECT_FALSE(full.HasValue("EmuCore/GS", "Renderer"));
  EXPECT_FALSE(full.HasValue("MemoryCards", "Multitap2_Slot4_Filename"));
  EXPECT_FALSE(full.HasValue("Framerate", "NominalScalar"));
  EXPECT_TRUE(full.HasValue("EmuCore", "NotARecordKey"));
  for (const auto& [section, key] : kPortKeys)
    EXPECT_TRUE(full.HasValue(section, key)) << section << "/" << key;
}

TEST(ConfigRecord, FullPathsJoinTheirFolders)
{
  const std::string saved_bios = EmuFolders::Bios;
  const std::string saved_cards = EmuFolders::MemoryCards;
  EmuFolders::Bios = "/data/bios";
  EmuFolders::MemoryCards = "/data/memcards";
  VemuxConfig config;
  EXPECT_EQ(config.FullBiosPath(), "");
  config.BiosFile = "scph.bin";
  EXPECT_EQ(config.FullBiosPath(), "/data/bios/scph.bin");
  EXPECT_EQ(config.FullMemoryCardPath(0), "/data/memcards/Mcd001.ps2");
  EXPECT_EQ(config.FullMemoryCardPath(6), "/data/memcards/Mcd-Multitap2-Slot03.ps2");
  EXPECT_EQ(config.FullMemoryCardPath(8), "");
  EmuFolders::Bios = saved_bios;
  EmuFolders::MemoryCards = saved_cards;
}

TEST(ConfigRecord, RuntimeStateCarriesOver)
{
  VemuxConfig previous;
  previous.BlockDumpSaveDirectory = "/blocks";
  previous.CurrentIrxPath = "/module.irx";
  previous.CurrentGameArgs = "-arg";
  previous.CurrentAspectRatio = AspectRatioType::R16_9;
  previous.CurrentCustomAspectRatio = 1.25f;
  previous.MemoryCards[3].Type = 4;
  previous.BiosFile = "not carried";

  VemuxConfig next;
  next.CarryOverRuntimeState(previous);
  EXPECT_EQ(next.BlockDumpSaveDirectory, "/blocks");
  EXPECT_EQ(next.CurrentIrxPath, "/module.irx");
  EXPECT_EQ(next.CurrentGameArgs, "-arg");
  EXPECT_EQ(next.BiosFile, "");
  EXPECT_EQ(next.CurrentAspectRatio, AspectRatioType::R16_9);
  EXPECT_EQ(next.CurrentCustomAspectRatio, 1.25f);
  EXPECT_EQ(next.MemoryCards[3].Type, 4u);
  EXPECT_EQ(previous.BlockDumpSaveDirectory, "");
  EXPECT_EQ(previous.CurrentIrxPath, "");
  EXPECT_EQ(previous.CurrentGameArgs, "");

  VemuxConfig self = next;
  self.CarryOverRuntimeState(self);
  EXPECT_EQ(self.BlockDumpSaveDirectory, "/blocks");
  EXPECT_EQ(self.CurrentIrxPath, "/module.irx");
  EXPECT_EQ(self.CurrentGameArgs, "-arg");
  ExpectSameRuntimeState(self, next);
}

TEST(ConfigRecord, SmallGroupComparisons)
{
  using Usb = VemuxConfig::UsbPortOptions;
  EXPECT_TRUE((Usb{2, 1} == Usb{2, 1}));
  EXPECT_FALSE((Usb{2, 1} == Usb{2, 0}));
  EXPECT_FALSE((Usb{2, 1} == Usb{3, 1}));

  using Limits = VemuxConfig::SpeedLimitOptions;
  const struct
  {
    const char* name;
    void (*change)(Limits&);
    bool equal;
  } limit_cases[] = {
    {"unchanged", [](Limits&) {}, true},
    {"flag", [](Limits& l) { l.SyncToHostRefreshRate = true; }, false},
    {"nominal", [](Limits& l) { l.NominalScalar = 1.5f; }, false},
    {"turbo", [](Limits& l) { l.TurboScalar = 3.0f; }, false},
    {"slow motion", [](Limits& l) { l.SlomoScalar = 0.1f; }, false},
  };
  for (const auto& c : limit_cases)
  {
    SCOPED_TRACE(c.name);
    Limits changed;
    c.change(changed);
    EXPECT_EQ(changed == Limits(), c.equal);
    EXPECT_EQ(changed != Limits(), !c.equal);
  }

  VemuxConfig::ProfilerOptions profiler;
  EXPECT_TRUE(profiler == VemuxConfig::ProfilerOptions());
  profiler.bitset ^= 0x80000000u; // unnamed bits count too
  EXPECT_TRUE(profiler != VemuxConfig::ProfilerOptions());
}
