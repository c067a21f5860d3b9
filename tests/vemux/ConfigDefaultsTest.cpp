#include "vemux/Config/Config.h"

#include "common/MemorySettingsInterface.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Input/ControllerTypes.h"
#include "vemux/SPU2/AudioStream.h"
#include "vemux/USB/USBDeviceTypes.h"

#include "ConfigDefaults.h"
#include "RecordStore.h"
#include "VisitRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Key = std::pair<std::string, std::string>;

// "section/key=value" as the visit recorder lists a visit; sections hold "/", keys do not.
Key KeyOfVisit(const std::string& visit)
{
  const size_t equals = visit.find('=');
  const size_t slash = visit.rfind('/', equals);
  return {visit.substr(0, slash), visit.substr(slash + 1, equals - slash - 1)};
}

} // namespace

TEST(ConfigDefaults, ADefaultSaveStoresExactlyTheTable)
{
  VemuxConfig config;
  MemorySettingsInterface si;
  SaveRecord(config, si);
  EmuFolders::WriteDefaults(si);

  std::set<Key> table;
  std::set<std::string> sections;
  for (const StoredDefault& row : kStoredDefaults)
  {
    EXPECT_TRUE(table.emplace(row.section, row.key).second) << "listed twice: " << row.section << "/" << row.key;
    sections.insert(row.section);
    EXPECT_EQ(si.ReadStringValue(row.section, row.key, "(missing)"), row.text) << row.section << "/" << row.key;
  }

  // Nothing beyond the table: no other key in its sections, and no other key that the visit
  // touches in any section.
  std::set<Key> stored;
  for (const std::string& section : sections)
  {
    for (const auto& [key, value] : si.ReadKeyValueList(section.c_str()))
      stored.emplace(section, key);
  }
  for (const std::string& visit : StoredSettingsOf(config))
    stored.insert(KeyOfVisit(visit));
  EXPECT_EQ(stored, table);
}

TEST(ConfigDefaults, NameTablesMatchIndexByIndex)
{
  using Graphics = VemuxConfig::GraphicsOptions;
  using Network = VemuxConfig::NetworkAdapterOptions;
  using Analysis = VemuxConfig::DebugAnalysisOptions;
  using SpeedHacks = VemuxConfig::SpeedTweakOptions;
  const auto fromList = [](const char* const* names) {
    return [names](size_t i) -> const char* {
      // A list ends with null; past its end the lookup gives the empty text, as the functions do.
      for (size_t n = 0; n < i; n++)
      {
        if (!names[n])
          return "";
      }
      return names[i] ? names[i] : "";
    };
  };
  const struct
  {
    const char* what;
    std::function<const char*(size_t)> name;
    std::vector<std::string> expected;
  } tables[] = {
    {"aspect ratios", fromList(Graphics::AspectRatioNames), {"Stretch", "Auto 4:3/3:2", "4:3", "16:9", "10:7"}},
    {"aspect ratio switches for videos", fromList(Graphics::FMVAspectRatioSwitchNames),
     {"Off", "Auto 4:3/3:2", "4:3", "16:9", "10:7"}},
    {"network interfaces", fromList(Network::NetApiNames), {"Unset", "PCAP Bridged", "PCAP Switched", "TAP", "Sockets"}},
    {"DNS modes", fromList(Network::DnsModeNames), {"Manual", "Auto", "Internal"}},
    {"analysis conditions", fromList(Analysis::RunConditionNames), {"Always", "If Debugger Is Open", "Never"}},
    {"function scan modes", fromList(Analysis::FunctionScanModeNames), {"Scan From ELF", "Scan From Memory", "Skip"}},
    {"speed hacks", [](size_t i) { return SpeedHacks::SpeedHackName(static_cast<SpeedHacks::SpeedHack>(i)); },
     {"mvuFlag", "instantVU1", "mtvu", "eeCycleRate"}},
    {"game fixes", [](size_t i) { return VemuxConfig::GameFixFlags::FixName(static_cast<uint32_t>(i)); },
     {"FpuMul", "GoemonTlb", "SoftwareRendererFMV", "SkipMPEG", "OPHFlag", "EETiming", "InstantDMA", "DMABusy", "GIFFIFO",
      "VIFFIFO", "VIF1Stall", "VuAddSub", "Ibit", "VUSync", "VUOverflow", "XGKick", "BlitInternalFPS", "FullVU0Sync"}},
    {"sound sync modes",
     [](size_t i) {
       return VemuxConfig::SPU2Options::SyncModeName(static_cast<VemuxConfig::SPU2Options::SPU2SyncMode>(i));
     },
     {"Disabled", "TimeStretch"}},
    {"sound back ends", [](size_t i) { return AudioStream::BackendNameOf(static_cast<AudioBackend>(i)); },
     {"Null", "Cubeb", "SDL"}},
    {"controller types",
     [](size_t i) {
       const ControllerTypeInfo* info = Pad::InfoForType(static_cast<uint32_t>(i));
       return info ? info->name : "";
     },
     {"None", "DualShock2", "Guitar", "Jogcon", "NeGcon", "Popn"}},
  };
  for (const auto& table : tables)
  {
    SCOPED_TRACE(table.what);
    for (size_t i = 0; i < table.expected.size(); i++)
      EXPECT_STREQ(table.name(i), table.expected[i].c_str()) << i;
    EXPECT_STREQ(table.name(table.expected.size()), ""); // nothing after the last name
  }

  // Renderers are named by their numbers, with gaps.
  const std::vector<std::pair<int, const char*>> renderers = {
    {-1, "Auto"}, {3, "Direct3D 11"}, {11, "Null"}, {12, "OpenGL"}, {13, "Software"}, {14, "Vulkan"}, {15, "Direct3D 12"},
    {17, "Metal"},
  };
  for (int type = -1; type <= 18; type++)
  {
    const char* expected = "";
    for (const auto& [number, name] : renderers)
    {
      if (number == type)
        expected = name;
    }
    EXPECT_STREQ(Graphics::RendererName(static_cast<GSRendererType>(type)), expected) << type;
  }
  EXPECT_STREQ(USB::DeviceTypeName(-1), "None");

  // The expansion modes' names are the sound subsystem's own; they show in what a save stores.
  const char* const expansions[] = {"Disabled", "StereoLFE", "Quadraphonic", "QuadraphonicLFE", "Surround51", "Surround71"};
  for (size_t mode = 0; mode < std::size(expansions); mode++)
  {
    VemuxConfig config;
    config.SPU2.StreamParameters.ExpansionMode = static_cast<AudioExpansionMode>(mode);
    MemorySettingsInterface si;
    SaveCore(config, si);
    EXPECT_EQ(si.ReadStringValue("SPU2/Output", "ExpansionMode", ""), expansions[mode]) << mode;
  }
}
