#include "vemux/Config/Config.h"

#include "common/MemorySettingsInterface.h"
#include "common/SettingsWrapper.h"

#include "RecordStore.h"
#include "ScratchFiles.h"
#include "VisitRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Network = VemuxConfig::NetworkAdapterOptions;
using Address = Network::IPv4Address;
using SyncMode = VemuxConfig::SPU2Options::SPU2SyncMode;

} // namespace

TEST(SoundOptions, DebugSwitchesNeedTheMasterSwitch)
{
  for (const bool master : {false, true})
  {
    SCOPED_TRACE(master);
    MemorySettingsInterface si;
    si.SetBoolValue("SPU2/Debug", "Global_Enable", master);
    si.SetBoolValue("SPU2/Debug", "Dump_Regs", true);
    si.SetBoolValue("SPU2/Debug", "Show_Messages", true);
    VemuxConfig config;
    LoadCore(config, si);
    EXPECT_EQ(bool(config.SPU2.Dump_Regs), master);
    EXPECT_EQ(config.SPU2.bitset, master ? 0x1003u : 0u);
  }
}

TEST(SoundOptions, BackendAndSyncModeLoadOnlyExactNames)
{
  const struct
  {
    const char* key;
    const char* stored;
    AudioBackend backend;
    SyncMode mode;
  } cases[] = {
    {"Backend", "SDL", AudioBackend::SDL, SyncMode::TimeStretch},
    {"Backend", "Null", AudioBackend::Null, SyncMode::TimeStretch},
    {"Backend", "cubeb", AudioBackend::Cubeb, SyncMode::TimeStretch},
    {"Backend", "", AudioBackend::Cubeb, SyncMode::TimeStretch},
    {"SyncMode", "Disabled", AudioBackend::Cubeb, SyncMode::Disabled},
    {"SyncMode", "timestretch", AudioBackend::Cubeb, SyncMode::TimeStretch},
    {"SyncMode", "Disabled ", AudioBackend::Cubeb, SyncMode::TimeStretch},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::string(c.key) + " = " + c.stored);
    MemorySettingsInterface si;
    si.SetStringValue("SPU2/Output", c.key, c.stored);
    VemuxConfig config;
    LogCapture log;
    LoadCore(config, si);
    EXPECT_EQ(config.SPU2.Backend, c.backend);
    EXPECT_EQ(config.SPU2.SyncMode, c.mode);
    EXPECT_EQ(log.Text(), ""); // names outside the table are passed over silently
  }

  VemuxConfig config;
  config.SPU2.Backend = AudioBackend::SDL;
  MemorySettingsInterface si;
  SaveCore(config, si);
  EXPECT_EQ(si.ReadStringValue("SPU2/Output", "Backend", ""), "SDL");
  EXPECT_EQ(si.ReadStringValue("SPU2/Output", "SyncMode", ""), "TimeStretch");
  config.SPU2.SyncMode = static_cast<SyncMode>(2);
  SaveCore(config, si);
  EXPECT_EQ(si.ReadStringValue("SPU2/Output", "SyncMode", "(missing)"), "");
}

TEST(SoundOptions, NameLookups)
{
  const struct
  {
    int value;
    const char* name;
    const char* display_name;
  } modes[] = {
    {0, "Disabled", "Disabled (Noisy)"}, {1, "TimeStretch", "TimeStretch (Recommended)"}, {2, "", ""}, {255, "", ""},
  };
  for (const auto& m : modes)
  {
    SCOPED_TRACE(m.value);
    const auto mode = static_cast<SyncMode>(m.value);
    EXPECT_STREQ(VemuxConfig::SPU2Options::SyncModeName(mode), m.name);
    EXPECT_STREQ(VemuxConfig::SPU2Options::SyncModeDisplayName(mode), m.display_name);
    if (*m.name)
    {
      EXPECT_EQ(VemuxConfig::SPU2Options::SyncModeFromName(m.name), mode);
    }
  }
  EXPECT_EQ(VemuxConfig::SPU2Options::SyncModeFromName("disabled"), std::nullopt);

  const char* const backends[] = {"Null", "Cubeb", "SDL"};
  for (int i = 0; i < 3; i++)
  {
    EXPECT_STREQ(AudioStream::BackendNameOf(static_cast<AudioBackend>(i)), backends[i]);
    EXPECT_EQ(AudioStream::BackendFromName(backends[i]), static_cast<AudioBackend>(i));
  }
  EXPECT_STREQ(AudioStream::BackendNameOf(static_cast<AudioBackend>(3)), "");
  EXPECT_EQ(AudioStream::BackendFromName("sdl"), std::nullopt);
}

TEST(SoundOptions, StreamParametersRoundTripWithTheirExpansionNames)
{
  const char* const names[] = {"Disabled", "StereoLFE", "Quadraphonic", "QuadraphonicLFE", "Surround51", "Surround71"};
  for (int mode = 0; mode < 6; mode++)
  {
    SCOPED_TRACE(names[mode]);
    VemuxConfig config;
    AudioOutputParameters& p = config.SPU2.StreamParameters;
    p.ExpansionMode = static_cast<AudioExpansionMode>(mode);
    p.OutputLatencyMinimal = true;
    p.BufferMS = 65535;
    p.StretchOverlapMS = 12;
    p.StretchUseAAFilter = true;
    p.ExpandRearSeparation = 0.25f;
    p.ExpandBlockSize = 1024;
    p.ExpandHighCutoff = 255;
    MemorySettingsInterface si;
    SaveCore(config, si);
    EXPECT_EQ(si.ReadStringValue("SPU2/Output", "ExpansionMode", ""), names[mode]);
    EXPECT_EQ(si.ReadStringValue("SPU2/Output", "BufferMS", ""), "65535");
    VemuxConfig loaded;
    LoadCore(loaded, si);
    EXPECT_TRUE(loaded.SPU2.StreamParameters == p);
  }
  MemorySettingsInterface si;
  si.SetStringValue("SPU2/Output", "BufferMS", "65536"); // a 16-bit field keeps the low bits
  VemuxConfig loaded;
  LoadCore(loaded, si);
  EXPECT_EQ(loaded.SPU2.StreamParameters.BufferMS, 0);
}

TEST(SoundOptions, StreamParameterEqualityIsMemberwise)
{
  const struct
  {
    const char* name;
    void (*change)(AudioOutputParameters&);
  } changes[] = {
    {"ExpansionMode", [](AudioOutputParameters& p) { p.ExpansionMode = AudioExpansionMode::Surround51; }},
    {"OutputLatencyMinimal", [](AudioOutputParameters& p) { p.OutputLatencyMinimal = true; }},
    {"StretchSeekWindowMS", [](AudioOutputParameters& p) { p.StretchSeekWindowMS = 21; }},
    {"ExpandFocus", [](AudioOutputParameters& p) { p.ExpandFocus = 0.5f; }},
    {"ExpandLowCutoff", [](AudioOutputParameters& p) { p.ExpandLowCutoff = 41; }},
  };
  EXPECT_TRUE(AudioOutputParameters() == AudioOutputParameters());
  for (const auto& c : changes)
  {
    SCOPED_TRACE(c.name);
    AudioOutputParameters changed;
    c.change(changed);
    EXPECT_FALSE(changed == AudioOutputParameters());
  }
}

struct AddressCase
{
  const char* stored;
  Address loaded;
  bool valid;
};

const AddressCase kAddressCases[] = {
  {"192.168.1.10", {192, 168, 1, 10}, true},
  {"0.0.0.0", {0, 0, 0, 0}, true},
  {"255.255.255.255", {255, 255, 255, 255}, true},
  {"010.001.0.9", {10, 1, 0, 9}, true},
  {" 8. 8.4.4", {8, 8, 4, 4}, true},       // blanks before a number are allowed
  {"1.2.3.4:80", {1, 2, 3, 4}, true},       // what follows the fourth number is not examined
  {"255.255.255", {0, 0, 0, 0}, false},
  {"256.1.1.1", {0, 0, 0, 0}, false},       // beyond a byte: refused, not wrapped
  {"1.2.3.99999999999", {0, 0, 0, 0}, false},
  {"-1.2.3.4", {0, 0, 0, 0}, false},
  {"+10.0.0.1", {10, 0, 0, 1}, true},       // a leading plus sign, as a number's text may carry
  {"1.+2.3.+4", {1, 2, 3, 4}, true},
  {" +1.2.3.4", {1, 2, 3, 4}, true},
  {"+ 1.2.3.4", {0, 0, 0, 0}, false},
  {"++1.2.3.4", {0, 0, 0, 0}, false},
  {"+.2.3.4", {0, 0, 0, 0}, false},
  {"1..3.4", {0, 0, 0, 0}, false},
  {"1.2.3. ", {0, 0, 0, 0}, false},
  {"", {0, 0, 0, 0}, false},
  {"localhost", {0, 0, 0, 0}, false},
};

TEST(NetworkOptions, AddressesLoadFromDottedTexts)
{
  for (const AddressCase& c : kAddressCases)
  {
    SCOPED_TRACE(c.stored);
    MemorySettingsInterface si;
    si.SetStringValue("DEV9/Eth", "Mask", c.stored);
    si.SetStringValue("DEV9/Eth", "DNS2", "8.8.4.4");
    VemuxConfig config;
    config.DEV9.Gateway = {9, 9, 9, 9}; // a missing key loads 0.0.0.0, not the value held
    LogCapture log;
    LoadCore(config, si);
    EXPECT_EQ(config.DEV9.Mask, c.loaded);
    EXPECT_EQ(config.DEV9.DNS2, (Address{8, 8, 4, 4}));
    EXPECT_EQ(config.DEV9.DNS1, Address{});
    EXPECT_EQ(config.DEV9.Gateway, Address{});
    EXPECT_EQ(log.Text(), c.valid ? "" : "Invalid IP address in settings file\n");
  }
}

TEST(NetworkOptions, AddressesAndNamesAreSavedAsTexts)
{
  VemuxConfig config;
  config.DEV9.PS2IP = {192, 168, 1, 10};
  config.DEV9.EthApi = Network::NetApi::Sockets;
  config.DEV9.ModeDNS2 = Network::DnsMode::Internal;
  MemorySettingsInterface si;
  SaveCore(config, si);
  EXPECT_EQ(si.ReadStringValue("DEV9/Eth", "PS2IP", ""), "192.168.1.10");
  EXPECT_EQ(si.ReadStringValue("DEV9/Eth", "EthApi", ""), "Sockets");
  EXPECT_EQ(si.ReadStringValue("DEV9/Eth", "ModeDNS2", ""), "Internal");
}

TEST(NetworkOptions, EnumerationNamesRoundTrip)
{
  for (int api = 0; Network::NetApiNames[api]; api++)
  {
    for (int mode = 0; Network::DnsModeNames[mode]; mode++)
    {
      SCOPED_TRACE(testing::Message() << api << "/" << mode);
      VemuxConfig config;
      config.DEV9.EthApi = static_cast<Network::NetApi>(api);
      config.DEV9.ModeDNS1 = static_cast<Network::DnsMode>(mode);
      MemorySettingsInterface si;
      SaveCore(config, si);
      EXPECT_EQ(si.ReadStringValue("DEV9/Eth", "EthApi", ""), Network::NetApiNames[api]);
      VemuxConfig loaded;
      LoadCore(loaded, si);
      EXPECT_TRUE(loaded.DEV9 == config.DEV9);
    }
  }
}

TEST(NetworkOptions, HostListsRoundTripInOrder)
{
  VemuxConfig config;
  config.DEV9.EthLogDNS = true;
  config.DEV9.EthHosts = {{"one.example", "first", {10, 0, 0, 1}, true}, {"two.example", "", {10, 0, 0, 2}, false}};
  MemorySettingsInterface si;
  SaveCore(config, si);
  EXPECT_EQ(si.ReadStringValue("DEV9/Eth/Hosts", "Count", ""), "2");
  EXPECT_EQ(si.ReadStringValue("DEV9/Eth/Hosts/Host0", "Url", ""), "one.example");
  EXPECT_EQ(si.ReadStringValue("DEV9/Eth/Hosts/Host1", "Address", ""), "10.0.0.2");
  EXPECT_EQ(si.ReadStringValue("DEV9/Eth/Hosts/Host1", "Enabled", ""), "0");

  VemuxConfig loaded;
  LogCapture log;
  LoadCore(loaded, si);
  EXPECT_EQ(loaded.DEV9.EthHosts, config.DEV9.EthHosts);
  EXPECT_EQ(log.Text(), "DEV9: Host entry 0: url one.example mapped to 10.0.0.1\n");

  // Loading again replaces the list instead of adding to it.
  LoadCore(loaded, si);
  EXPECT_EQ(loaded.DEV9.EthHosts.size(), 2u);

  MemorySettingsInterface resaved;
  SaveCore(loaded, resaved);
  for (const char* section : {"DEV9/Eth/Hosts/Host0", "DEV9/Eth/Hosts/Host1"})
  {
    for (const char* key : {"Url", "Desc", "Address", "Enabled"})
      EXPECT_EQ(resaved.ReadStringValue(section, key, "a"), si.ReadStringValue(section, key, "b")) << section << key;
  }
}

TEST(NetworkOptions, StoredCountNeverMakesUpHosts)
{
  const struct
  {
    const char* count; // null: no key
    std::vector<int> sections;
    size_t loaded;
    const char* log;
  } cases[] = {
    {"2", {0, 1}, 2, ""},
    {"2147483647", {0, 1}, 2,
     "Settings section DEV9/Eth/Hosts counts 2147483647 entries, but DEV9/Eth/Hosts/Host2 holds none: 2147483645 "
     "entries dropped.\n"},
    {"1", {0, 1}, 1, ""},
    // Numbering stops at the first missing section, and says so.
    {"3", {0, 2}, 1,
     "Settings section DEV9/Eth/Hosts counts 3 entries, but DEV9/Eth/Hosts/Host1 holds none: 2 entries dropped.\n"},
    {"-5", {0}, 0, ""},
    {nullptr, {0}, 0, ""},
    {"two", {0}, 0, ""},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.count ? c.count : "(missing)");
    MemorySettingsInterface si;
    if (c.count)
      si.SetStringValue("DEV9/Eth/Hosts", "Count", c.count);
    for (int index : c.sections)
      si.SetStringValue(("DEV9/Eth/Hosts/Host" + std::to_string(index)).c_str(), "Desc", "x");
    VemuxConfig config;
    LogCapture log;
    LoadCore(config, si);
    ASSERT_EQ(config.DEV9.EthHosts.size(), c.loaded);
    for (const Network::HostEntry& entry : config.DEV9.EthHosts)
      EXPECT_EQ(entry.Desc, "x");
    EXPECT_EQ(log.Text(), c.log);
  }
}

TEST(NetworkOptions, EqualityCoversEveryMember)
{
  const struct
  {
    const char* name;
    void (*change)(Network&);
  } changes[] = {
    {"Mask", [](Network& n) { n.Mask = {255, 255, 255, 0}; }},
    {"EthDevice", [](Network& n) { n.EthDevice = "eth0"; }},
    {"AutoGateway", [](Network& n) { n.AutoGateway = false; }},
    {"ModeDNS2", [](Network& n) { n.ModeDNS2 = Network::DnsMode::Manual; }},
    {"HddFile", [](Network& n) { n.HddFile = "other.raw"; }},
    {"one more host", [](Network& n) { n.EthHosts.push_back({}); }},
    {"host address", [](Network& n) {
       n.EthHosts = {{"a", "b", {1, 2, 3, 4}, true}};
     }},
  };
  Network base;
  base.EthHosts = {{"a", "b", {1, 2, 3, 5}, true}};
  for (const auto& c : changes)
  {
    SCOPED_TRACE(c.name);
    Network changed = base;
    c.change(changed);
    EXPECT_FALSE(changed == base);
  }
  EXPECT_TRUE(Network(base) == base);
}

TEST(AchievementOptions, DurationsAreClampedOnLoadOnly)
{
  const struct
  {
    const char* stored;
    uint32_t loaded;
  } cases[] = {{"1", 3}, {"3", 3}, {"17", 17}, {"30", 30}, {"45", 30}, {"4294967295", 30}, {"-1", 5}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.stored);
    MemorySettingsInterface si;
    si.SetStringValue("Achievements", "NotificationsDuration", c.stored);
    si.SetStringValue("Achievements", "LeaderboardsDuration", c.stored);
    VemuxConfig config;
    LoadCore(config, si);
    EXPECT_EQ(config.Achievements.NotificationsDuration, c.loaded);
    EXPECT_EQ(config.Achievements.LeaderboardsDuration, std::string(c.stored) == "-1" ? 10 : c.loaded);
  }

  VemuxConfig config;
  config.Achievements.NotificationsDuration = 45;
  MemorySettingsInterface si;
  SaveCore(config, si);
  EXPECT_EQ(si.ReadStringValue("Achievements", "NotificationsDuration", ""), "45");
  EXPECT_EQ(config.Achievements.NotificationsDuration, 45u);
}

TEST(AchievementOptions, InequalityIgnoresTheSoundNames)
{
  using Achievements = VemuxConfig::AchievementServiceOptions;
  const Achievements defaults{};
  EXPECT_EQ(defaults.bitset, 0x1FE0u);
  const struct
  {
    const char* name;
    void (*change)(Achievements&);
    bool differs;
  } cases[] = {
    {"InfoSoundName", [](Achievements& a) { a.InfoSoundName = "ding.wav"; }, false},
    {"UnlockSoundName", [](Achievements& a) { a.UnlockSoundName = "x.wav"; }, false},
    {"LBSubmitSoundName", [](Achievements& a) { a.LBSubmitSoundName = "y.wav"; }, false},
    {"ChallengeMode", [](Achievements& a) { a.ChallengeMode = true; }, true},
    {"LeaderboardsDuration", [](Achievements& a) { a.LeaderboardsDuration = 11; }, true},
    {"NotificationsDuration", [](Achievements& a) { a.NotificationsDuration = 6; }, true},
    {"OverlayPosition", [](Achievements& a) { a.OverlayPosition = 0; }, true},
    {"NotificationPosition", [](Achievements& a) { a.NotificationPosition = 4; }, true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    Achievements changed;
    c.change(changed);
    EXPECT_EQ(changed != defaults, c.differs);
  }
}

TEST(SymbolAnalysisOptions, ListsAndNamesRoundTrip)
{
  using Analysis = VemuxConfig::DebugAnalysisOptions;
  VemuxConfig config;
  config.DebuggerAnalysis.RunCondition = Analysis::AnalysisCondition::Always;
  config.DebuggerAnalysis.FunctionScanMode = Analysis::FunctionScanSource::Skip;
  config.DebuggerAnalysis.SymbolSources = {{"elf", true}, {"sndll", false}};
  config.DebuggerAnalysis.ExtraSymbolFiles = {{"/a.sym", "0x100000", "always"}};
  config.DebuggerAnalysis.DemangleParameters = false;
  MemorySettingsInterface si;
  SaveCore(config, si);
  EXPECT_EQ(si.ReadStringValue("Debugger/Analysis", "RunCondition", ""), "Always");
  EXPECT_EQ(si.ReadStringValue("Debugger/Analysis", "FunctionScanMode", ""), "Skip");
  EXPECT_EQ(si.ReadStringValue("Debugger/Analysis/SymbolSources", "Count", ""), "2");
  EXPECT_EQ(si.ReadStringValue("Debugger/Analysis/SymbolSources/1", "Name", ""), "sndll");
  EXPECT_EQ(si.ReadStringValue("Debugger/Analysis/ExtraSymbolFiles/0", "BaseAddress", ""), "0x100000");

  VemuxConfig loaded;
  LoadCore(loaded, si);
  EXPECT_EQ(StoredSettingsOf(loaded), StoredSettingsOf(config));
  LoadCore(loaded, si);
  EXPECT_EQ(loaded.DebuggerAnalysis.SymbolSources.size(), 2u);
  EXPECT_EQ(loaded.DebuggerAnalysis.ExtraSymbolFiles.size(), 1u);

  const struct
  {
    const char* const* names;
    const char* key;
  } tables[] = {{Analysis::RunConditionNames, "RunCondition"}, {Analysis::FunctionScanModeNames, "FunctionScanMode"}};
  for (const auto& table : tables)
  {
    for (int i = 0; table.names[i]; i++)
    {
      SCOPED_TRACE(table.names[i]);
      MemorySettingsInterface names;
      names.SetStringValue("Debugger/Analysis", table.key, table.names[i]);
      VemuxConfig named;
      LoadCore(named, names);
      const int value = std::string(table.key) == "RunCondition"
                          ? static_cast<int>(named.DebuggerAnalysis.RunCondition)
                          : static_cast<int>(named.DebuggerAnalysis.FunctionScanMode);
      EXPECT_EQ(value, i);
    }
  }
}

TEST(SymbolAnalysisOptions, StoredCountsNeverMakeUpEntries)
{
  MemorySettingsInterface si;
  si.SetStringValue("Debugger/Analysis/SymbolSources", "Count", "1000000");
  si.SetStringValue("Debugger/Analysis/SymbolSources/0", "Name", "only");
  si.SetStringValue("Debugger/Analysis/ExtraSymbolFiles", "Count", "4");
  si.SetStringValue("Debugger/Analysis/ExtraSymbolFiles/0", "Condition", "c0");
  si.SetStringValue("Debugger/Analysis/ExtraSymbolFiles/1", "Path", "p1");
  si.SetStringValue("Debugger/Analysis/ExtraSymbolFiles/3", "Path", "p3");
  VemuxConfig config;
  LoadCore(config, si);
  ASSERT_EQ(config.DebuggerAnalysis.SymbolSources.size(), 1u);
  EXPECT_EQ(config.DebuggerAnalysis.SymbolSources[0].Name, "only");
  ASSERT_EQ(config.DebuggerAnalysis.ExtraSymbolFiles.size(), 2u);
  EXPECT_EQ(config.DebuggerAnalysis.ExtraSymbolFiles[0].Condition, "c0");
  EXPECT_EQ(config.DebuggerAnalysis.ExtraSymbolFiles[1].Path, "p1");
}

TEST(SymbolAnalysisOptions, DefaultsAndTheUnstoredFlag)
{
  const VemuxConfig::DebugAnalysisOptions options;
  EXPECT_EQ(options.RunCondition, VemuxConfig::DebugAnalysisOptions::AnalysisCondition::IfDebuggerIsOpen);
  EXPECT_TRUE(options.GenerateSymbolsForIRXExports && options.AutomaticallySelectSymbolsToClear &&
              options.ImportSymbolsFromELF && options.UnstoredImportFlag && options.DemangleSymbols &&
              options.DemangleParameters && options.GenerateFunctionHashes);
  EXPECT_FALSE(options.CustomFunctionScanRange);

  VemuxConfig config;
  config.DebuggerAnalysis.UnstoredImportFlag = false;
  VisitRecorder recorder;
  config.SyncCoreSettings(recorder);
  for (const std::string& visit : recorder.Visits())
    EXPECT_EQ(visit.find("UnstoredImportFlag"), std::string::npos) << visit;
}
