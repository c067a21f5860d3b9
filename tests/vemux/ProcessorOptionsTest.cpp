#include "vemux/Config/Config.h"

#include "common/MemorySettingsInterface.h"
#include "common/SettingsWrapper.h"
#include "common/TraceChannels.h"

#include "RecordStore.h"
#include "VisitRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using SpeedHack = VemuxConfig::SpeedTweakOptions::SpeedHack;

} // namespace

TEST(ProcessorOptions, DefaultsMatchTheirWords)
{
  const VemuxConfig config;
  EXPECT_EQ(config.Cpu.Recompiler.bitset, 0x1111Fu);
  EXPECT_TRUE(config.Cpu.Recompiler.EnableFastmem && config.Cpu.Recompiler.fpuOverflow &&
              config.Cpu.Recompiler.vu1Overflow && !config.Cpu.Recompiler.EnableEECache);
  EXPECT_EQ(config.Cpu.FPUFPCR.bitmask, 0xFFC0u);
  EXPECT_EQ(config.Cpu.FPUFPCR.RoundingControl, 3u);
  EXPECT_EQ(config.Cpu.FPUDivFPCR.bitmask, 0x9FC0u);
  EXPECT_EQ(config.Cpu.FPUDivFPCR.RoundingControl, 0u);
  EXPECT_TRUE(config.Cpu.FPUDivFPCR.DenormalsAreZero && config.Cpu.FPUDivFPCR.FlushToZero &&
              config.Cpu.FPUDivFPCR.PrecisionMask && config.Cpu.FPUDivFPCR.InvalidOpMask);
  EXPECT_EQ(config.Cpu.VU0FPCR.bitmask, 0xFFC0u);
  EXPECT_EQ(config.Cpu.VU1FPCR.bitmask, 0xFFC0u);
  EXPECT_FALSE(config.Cpu.ExtraMemory);
  EXPECT_EQ(config.Speedhacks.bitset, 0x2Eu);
  EXPECT_TRUE(config.Speedhacks.IntcStat && config.Speedhacks.WaitLoop && config.Speedhacks.vuFlagHack &&
              config.Speedhacks.vu1Instant && !config.Speedhacks.vuThread && !config.Speedhacks.fastCDVD);
  EXPECT_EQ(config.Gamefixes.bitset, 0u);
  EXPECT_EQ(config.TraceLog.EE.bitset | config.TraceLog.IOP.bitset | config.TraceLog.MISC.bitset, 0u);
}

struct StoredCoreCase
{
  const char* section;
  const char* key;
  const char* stored;
  bool (*check)(const VemuxConfig&);
};

const StoredCoreCase kStoredCoreCases[] = {
  {"EmuCore/CPU", "FPU.DenormalsAreZero", "false",
   [](const VemuxConfig& c) { return c.Cpu.FPUFPCR.bitmask == 0x7F80u; }},
  {"EmuCore/CPU", "VU1.DenormalsAreZero", "true",
   [](const VemuxConfig& c) { return c.Cpu.VU1FPCR.bitmask == 0xFFC0u; }},
  {"EmuCore/CPU", "FPUDiv.Roundmode", "7", [](const VemuxConfig& c) { return c.Cpu.FPUDivFPCR.bitmask == 0xFFC0u; }},
  {"EmuCore/CPU", "VU0.Roundmode", "1", [](const VemuxConfig& c) { return c.Cpu.VU0FPCR.bitmask == 0xBFC0u; }},
  {"EmuCore/CPU", "VU0.Roundmode", "-1", [](const VemuxConfig& c) { return c.Cpu.VU0FPCR.bitmask == 0xFFC0u; }},
  {"EmuCore/CPU", "ExtraMemory", "1", [](const VemuxConfig& c) { return bool(c.Cpu.ExtraMemory); }},
  {"EmuCore/CPU/Recompiler", "EnableEECache", "on",
   [](const VemuxConfig& c) { return c.Cpu.Recompiler.bitset == 0x1911Fu; }},
  {"EmuCore/CPU/Recompiler", "EnableEE", "no", [](const VemuxConfig& c) { return c.Cpu.Recompiler.bitset == 0x1111Eu; }},
  {"EmuCore/Speedhacks", "EECycleRate", "-1", [](const VemuxConfig& c) { return c.Speedhacks.EECycleRate == -1; }},
  {"EmuCore/Speedhacks", "EECycleRate", "-5", [](const VemuxConfig& c) { return c.Speedhacks.EECycleRate == -3; }},
  {"EmuCore/Speedhacks", "EECycleRate", "9", [](const VemuxConfig& c) { return c.Speedhacks.EECycleRate == 3; }},
  {"EmuCore/Speedhacks", "EECycleRate", "130", [](const VemuxConfig& c) { return c.Speedhacks.EECycleRate == -3; }},
  {"EmuCore/Speedhacks", "EECycleSkip", "200", [](const VemuxConfig& c) { return c.Speedhacks.EECycleSkip == 3; }},
  {"EmuCore/Speedhacks", "EECycleSkip", "2", [](const VemuxConfig& c) { return c.Speedhacks.EECycleSkip == 2; }},
  {"EmuCore/Speedhacks", "vuThread", "true", [](const VemuxConfig& c) { return c.Speedhacks.bitset == 0x3Eu; }},
  {"EmuCore/Gamefixes", "XgKickHack", "1", [](const VemuxConfig& c) { return c.Gamefixes.bitset == 1u << 15; }},
  {"EmuCore/Gamefixes", "XGKickHack", "1", [](const VemuxConfig& c) { return c.Gamefixes.bitset == 0u; }},
  {"EmuCore/TraceLog", "Enabled", "true", [](const VemuxConfig& c) { return c.TraceLog.Enabled; }},
  {"EmuCore/TraceLog", "IOP.mdec", "true", [](const VemuxConfig& c) { return c.TraceLog.IOP.bitset == 1u << 12; }},
};

TEST(ProcessorOptions, StoredTextsLoadIntoTheirFields)
{
  for (const StoredCoreCase& c : kStoredCoreCases)
  {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + " = " + c.stored);
    MemorySettingsInterface si;
    si.SetStringValue(c.section, c.key, c.stored);
    VemuxConfig config;
    LoadCore(config, si);
    EXPECT_TRUE(c.check(config));
  }
}

TEST(ProcessorOptions, ControlWordsStoreOnlyTheirZeroAndRoundingBits)
{
  VemuxConfig config;
  config.Cpu.FPUFPCR = FPControlWord(0x0040 | (2u << 13) | 0x3F); // zero bit 6 set, 15 clear, flags set
  MemorySettingsInterface si;
  SaveCore(config, si);
  EXPECT_EQ(si.ReadStringValue("EmuCore/CPU", "FPU.DenormalsAreZero", ""), "0"); // the second write wins
  EXPECT_EQ(si.ReadStringValue("EmuCore/CPU", "FPU.Roundmode", ""), "2");
  EXPECT_EQ(si.ReadStringValue("EmuCore/CPU", "FPUDiv.Roundmode", ""), "0");
  EXPECT_EQ(si.ReadStringValue("EmuCore/CPU", "VU1.DenormalsAreZero", ""), "1");

  VemuxConfig loaded;
  loaded.Cpu.FPUFPCR = FPControlWord(0x3F | 0x1F80);
  LoadCore(loaded, si);
  EXPECT_EQ(loaded.Cpu.FPUFPCR.bitmask, 0x3Fu | 0x1F80u | (2u << 13)); // flags and masks are never stored
}

TEST(ProcessorOptions, ANegativeCycleRateIsSavedWithItsSign)
{
  VemuxConfig config;
  MemorySettingsInterface si;
  config.Speedhacks.EECycleRate = -2;
  SaveCore(config, si);
  EXPECT_EQ(si.ReadStringValue("EmuCore/Speedhacks", "EECycleRate", ""), "-2");
}

TEST(ProcessorOptions, ChangedGroupsSavedAndLoadedBackKeepEverySetting)
{
  VemuxConfig changed;
  changed.Cpu.Recompiler.bitset = 0x2AAAAu;
  changed.Cpu.ExtraMemory = true;
  changed.Cpu.VU0FPCR.RoundingControl = 1;
  changed.Cpu.VU1FPCR.DenormalsAreZero = false;
  changed.Cpu.VU1FPCR.FlushToZero = false;
  changed.Speedhacks.bitset = 0x11u;
  changed.Speedhacks.EECycleRate = -3;
  changed.Speedhacks.EECycleSkip = 1;
  changed.Gamefixes.bitset = 0x3FFFFu;
  changed.TraceLog.Enabled = true;
  changed.TraceLog.EE.bitset = 0x7FFFFu;
  changed.TraceLog.IOP.bitset = 0x1555u;
  changed.TraceLog.MISC.sif = true;
  MemorySettingsInterface si;
  SaveCore(changed, si);
  VemuxConfig loaded;
  LoadCore(loaded, si);
  EXPECT_EQ(StoredSettingsOf(loaded), StoredSettingsOf(changed));
  EXPECT_TRUE(loaded.Cpu == changed.Cpu);
  EXPECT_EQ(loaded.Cpu.ExtraMemory, changed.Cpu.ExtraMemory);
  EXPECT_TRUE(loaded.Speedhacks == changed.Speedhacks);
  EXPECT_TRUE(loaded.Gamefixes == changed.Gamefixes);
}

TEST(ProcessorOptions, GameFixNamesKeysAndBits)
{
  const struct
  {
    const char* name;
    const char* key;
  } fixes[] = {
    {"FpuMul", "FpuMulHack"},     {"GoemonTlb", "GoemonTlbHack"}, {"SoftwareRendererFMV", "SoftwareRendererFMVHack"},
    {"SkipMPEG", "SkipMPEGHack"}, {"OPHFlag", "OPHFlagHack"},     {"EETiming", "EETimingHack"},
    {"InstantDMA", "InstantDMAHack"}, {"DMABusy", "DMABusyHack"}, {"GIFFIFO", "GIFFIFOHack"},
    {"VIFFIFO", "VIFFIFOHack"},   {"VIF1Stall", "VIF1StallHack"}, {"VuAddSub", "VuAddSubHack"},
    {"Ibit", "IbitHack"},         {"VUSync", "VUSyncHack"},       {"VUOverflow", "VUOverflowHack"},
    {"XGKick", "XgKickHack"},     {"BlitInternalFPS", "BlitInternalFPSHack"}, {"FullVU0Sync", "FullVU0SyncHack"},
  };
  static_assert(std::size(fixes) == VemuxConfig::GameFixFlags::kFixCount);
  for (uint32_t bit = 0; bit < std::size(fixes); bit++)
  {
    SCOPED_TRACE(fixes[bit].name);
    EXPECT_STREQ(VemuxConfig::GameFixFlags::FixName(bit), fixes[bit].name);

    MemorySettingsInterface si;
    si.SetBoolValue("EmuCore/Gamefixes", fixes[bit].key, true);
    VemuxConfig config;
    LoadCore(config, si);
    EXPECT_EQ(config.Gamefixes.bitset, 1u << bit);

    VemuxConfig::GameFixFlags set;
    set.Set(bit, true);
    EXPECT_EQ(set.bitset, 1u << bit);
    set.Set(bit, false);
    EXPECT_EQ(set.bitset, 0u);
  }
  EXPECT_STREQ(VemuxConfig::GameFixFlags::FixName(18), "");
  VemuxConfig::GameFixFlags beyond;
  beyond.Set(18, true);
  beyond.Set(31, true);
  beyond.Set(4000000000u, true);
  EXPECT_EQ(beyond.bitset, 0u);
  EXPECT_TRUE(beyond == VemuxConfig::GameFixFlags());
  beyond.GoemonTlb = true;
  EXPECT_TRUE(beyond != VemuxConfig::GameFixFlags());
}

TEST(ProcessorOptions, SpeedHackNamesRoundTripAndSetters)
{
  const char* const names[] = {"mvuFlag", "instantVU1", "mtvu", "eeCycleRate"};
  for (uint32_t id = 0; id < std::size(names); id++)
  {
    SCOPED_TRACE(names[id]);
    const auto hack = static_cast<SpeedHack>(id);
    EXPECT_STREQ(VemuxConfig::SpeedTweakOptions::SpeedHackName(hack), names[id]);
    EXPECT_EQ(VemuxConfig::SpeedTweakOptions::SpeedHackFromName(names[id]), hack);
  }
  EXPECT_STREQ(VemuxConfig::SpeedTweakOptions::SpeedHackName(static_cast<SpeedHack>(4)), "");
  for (const char* unknown : {"MTVU", "mtvu2", "mtv", ""})
    EXPECT_EQ(VemuxConfig::SpeedTweakOptions::SpeedHackFromName(unknown), std::nullopt) << unknown;

  const struct
  {
    SpeedHack hack;
    int32_t value;
    uint32_t bits;
    int8_t rate;
  } sets[] = {
    {SpeedHack::MvuFlag, 0, 0x26, 0},     {SpeedHack::InstantVU1, 0, 0x0E, 0}, {SpeedHack::MTVU, 5, 0x3E, 0},
    {SpeedHack::MTVU, -1, 0x3E, 0},       {SpeedHack::EECycleRate, 10, 0x2E, 3},
    {SpeedHack::EECycleRate, -2147483647 - 1, 0x2E, -3}, {SpeedHack::EECycleRate, -2, 0x2E, -2},
    {static_cast<SpeedHack>(9), 1, 0x2E, 0},
  };
  for (const auto& s : sets)
  {
    SCOPED_TRACE(testing::Message() << static_cast<int>(s.hack) << " = " << s.value);
    VemuxConfig::SpeedTweakOptions options;
    options.Set(s.hack, s.value);
    EXPECT_EQ(options.bitset, s.bits);
    EXPECT_EQ(options.EECycleRate, s.rate);
  }
}

TEST(ProcessorOptions, ClampModesFollowTheStrongestFlag)
{
  const struct
  {
    bool overflow, extra, third; // fpuFullMode or vu0SignOverflow
    uint32_t mode;
  } cases[] = {
    {false, false, false, 0}, {true, false, false, 1}, {false, true, false, 2},
    {true, true, false, 2},   {true, false, true, 3},  {false, false, true, 3},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.overflow << c.extra << c.third);
    VemuxConfig::RecompilerOptions options;
    options.bitset = 0;
    options.fpuOverflow = c.overflow;
    options.fpuExtraOverflow = c.extra;
    options.fpuFullMode = c.third;
    options.vu0Overflow = c.overflow;
    options.vu0ExtraOverflow = c.extra;
    options.vu0SignOverflow = c.third;
    EXPECT_EQ(options.FPUClampMode(), c.mode);
    EXPECT_EQ(options.VU0ClampMode(), c.mode);
  }
}

TEST(ProcessorOptions, ComparisonsCoverTheirMembers)
{
  using Cpu = VemuxConfig::ProcessorOptions;
  const struct
  {
    const char* name;
    void (*change)(Cpu&);
    bool equal, choice_differs;
  } cpu_cases[] = {
    {"ExtraMemory", [](Cpu& c) { c.ExtraMemory = true; }, true, false},
    {"fpuFullMode", [](Cpu& c) { c.Recompiler.fpuFullMode = true; }, false, false},
    {"EnableFastmem", [](Cpu& c) { c.Recompiler.EnableFastmem = false; }, false, false},
    {"EnableEE", [](Cpu& c) { c.Recompiler.EnableEE = false; }, false, true},
    {"EnableIOP", [](Cpu& c) { c.Recompiler.EnableIOP = false; }, false, true},
    {"EnableVU0", [](Cpu& c) { c.Recompiler.EnableVU0 = false; }, false, true},
    {"EnableVU1", [](Cpu& c) { c.Recompiler.EnableVU1 = false; }, false, true},
    {"FPUFPCR", [](Cpu& c) { c.FPUFPCR.RoundingControl = 0; }, false, false},
    {"FPUDivFPCR", [](Cpu& c) { c.FPUDivFPCR.FlushToZero = false; }, false, false},
    {"VU0FPCR", [](Cpu& c) { c.VU0FPCR.PrecisionFlag = true; }, false, false},
    {"VU1FPCR", [](Cpu& c) { c.VU1FPCR.DenormalsAreZero = false; }, false, false},
  };
  for (const auto& c : cpu_cases)
  {
    SCOPED_TRACE(c.name);
    Cpu changed;
    c.change(changed);
    EXPECT_EQ(changed == Cpu(), c.equal);
    EXPECT_EQ(changed != Cpu(), !c.equal);
    EXPECT_EQ(changed.RecompilerChoiceDiffers(Cpu()), c.choice_differs);
  }

  using Speed = VemuxConfig::SpeedTweakOptions;
  const struct
  {
    const char* name;
    void (*change)(Speed&);
  } speed_changes[] = {
    {"fastCDVD", [](Speed& s) { s.fastCDVD = true; }},
    {"EECycleRate", [](Speed& s) { s.EECycleRate = 1; }},
    {"EECycleSkip", [](Speed& s) { s.EECycleSkip = 1; }},
  };
  EXPECT_TRUE(Speed() == Speed());
  for (const auto& c : speed_changes)
  {
    SCOPED_TRACE(c.name);
    Speed changed;
    c.change(changed);
    EXPECT_TRUE(changed != Speed());
  }
}

namespace {

// Every trace channel by number: 0 SIF, 1-19 EE, 20-32 IOP.
std::vector<TraceChannel*> ChannelsByNumber()
{
  TraceChannels& t = g_TraceChannels;
  return {&t.sif,          &t.ee.bios,     &t.ee.memory,      &t.ee.giftags,   &t.ee.vifcodes,     &t.ee.mskpath3,
          &t.ee.r5900,     &t.ee.cop0,     &t.ee.fpu,         &t.ee.vumacro,   &t.ee.cache,        &t.ee.hw_regs,
          &t.ee.unknown_regs, &t.ee.dma_regs, &t.ee.ipu,      &t.ee.dma_ctrl,  &t.ee.counters,     &t.ee.mfifo,
          &t.ee.vif,       &t.ee.gif,      &t.iop.bios,       &t.iop.memorycards, &t.iop.pad,      &t.iop.r3000a,
          &t.iop.cop2,     &t.iop.memory,  &t.iop.hw_regs,    &t.iop.unknown_regs, &t.iop.dma_regs, &t.iop.dma_ctrl,
          &t.iop.counters, &t.iop.cdvd,    &t.iop.mdec};
}

} // namespace

TEST(ProcessorOptions, TraceLogKeysEnableExactlyTheirChannels)
{
  struct Case
  {
    const char* key;
    uint32_t channel;
  };
  std::vector<Case> cases = {{"MISC.sif", 0}};
  const char* const ee_keys[] = {"bios", "memory", "giftag", "vifcode", "mskpath3", "r5900", "cop0",
                                 "cop1", "cop2", "cache", "knownhw", "unknownhw", "dmahw", "ipu",
                                 "dmac", "counters", "spr", "vif", "gif"};
  const char* const iop_keys[] = {"bios",    "memcards",  "pad",   "r3000a", "cop2",     "memory", "knownhw",
                                  "unknownhw", "dmahw",   "dmac",  "counters", "cdvd",   "mdec"};
  std::vector<std::string> names;
  for (uint32_t i = 0; i < std::size(ee_keys); i++)
    names.push_back(std::string("EE.") + ee_keys[i]);
  for (uint32_t i = 0; i < std::size(iop_keys); i++)
    names.push_back(std::string("IOP.") + iop_keys[i]);
  for (uint32_t i = 0; i < names.size(); i++)
    cases.push_back({names[i].c_str(), i + 1});

  const std::vector<TraceChannel*> channels = ChannelsByNumber();
  for (TraceChannel* channel : channels)
    channel->enabled = true;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.key);
    MemorySettingsInterface si;
    si.SetBoolValue("EmuCore/TraceLog", c.key, true);
    VemuxConfig config;
    LoadCore(config, si);
    config.TraceLog.ApplyToChannels();
    for (uint32_t number = 0; number < channels.size(); number++)
      EXPECT_EQ(channels[number]->enabled, number == c.channel) << channels[number]->info->short_name;
  }
  EXPECT_EQ(g_TraceChannels.ee.cache.info->short_name, "Cache");
  VemuxConfig().TraceLog.ApplyToChannels();
}
