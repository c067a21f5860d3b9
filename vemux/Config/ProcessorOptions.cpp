#include "vemux/Config/Config.h"

#include "common/SettingsWrapper.h"
#include "common/TraceChannels.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace {

// The speed hacks by identifier.
constexpr const char* kSpeedHackNames[] = {"mvuFlag", "instantVU1", "mtvu", "eeCycleRate"};

// The fix names in bit order.
constexpr const char* kGameFixNames[] = {
  "FpuMul",   "GoemonTlb", "SoftwareRendererFMV", "SkipMPEG", "OPHFlag", "EETiming",
  "InstantDMA", "DMABusy", "GIFFIFO", "VIFFIFO", "VIF1Stall", "VuAddSub",
  "Ibit",     "VUSync",    "VUOverflow", "XGKick", "BlitInternalFPS", "FullVU0Sync",
};
static_assert(std::size(kGameFixNames) == VemuxConfig::GameFixFlags::kFixCount);

struct KeyedBit
{
  const char* key;
  uint32_t bit;
};

// The game fixes in the order they are visited.
constexpr KeyedBit kGameFixKeys[] = {
  {"VuAddSubHack", 11}, {"FpuMulHack", 0},   {"XgKickHack", 15},    {"EETimingHack", 5},
  {"InstantDMAHack", 6}, {"SoftwareRendererFMVHack", 2}, {"SkipMPEGHack", 3}, {"OPHFlagHack", 4},
  {"DMABusyHack", 7},   {"VIFFIFOHack", 9},  {"VIF1StallHack", 10}, {"GIFFIFOHack", 8},
  {"GoemonTlbHack", 1}, {"IbitHack", 12},    {"VUSyncHack", 13},    {"VUOverflowHack", 14},
  {"BlitInternalFPSHack", 16}, {"FullVU0SyncHack", 17},
};
static_assert(std::size(kGameFixKeys) == VemuxConfig::GameFixFlags::kFixCount);

// The trace-log keys of each word, in bit order.
constexpr const char* kEETraceKeys[] = {
  "EE.bios",  "EE.memory",  "EE.giftag", "EE.vifcode",   "EE.mskpath3", "EE.r5900", "EE.cop0",
  "EE.cop1",  "EE.cop2",    "EE.cache",  "EE.knownhw",   "EE.unknownhw", "EE.dmahw", "EE.ipu",
  "EE.dmac",  "EE.counters", "EE.spr",   "EE.vif",       "EE.gif",
};
constexpr const char* kIOPTraceKeys[] = {
  "IOP.bios",   "IOP.memcards", "IOP.pad",   "IOP.r3000a", "IOP.cop2",     "IOP.memory", "IOP.knownhw",
  "IOP.unknownhw", "IOP.dmahw", "IOP.dmac", "IOP.counters", "IOP.cdvd",    "IOP.mdec",
};
constexpr const char* kMiscTraceKeys[] = {"MISC.sif"};

bool BitOf(uint32_t word, uint32_t bit)
{
  return (word >> bit) & 1;
}

void SetBit(uint32_t& word, uint32_t bit, bool value)
{
  word = (word & ~(1u << bit)) | (static_cast<uint32_t>(value) << bit);
}

void SyncBit(SettingsWrapper& wrap, const char* section, const char* key, uint32_t& word, uint32_t bit)
{
  const bool value = BitOf(word, bit);
  SetBit(word, bit, wrap.SyncBitBool(section, key, value, value));
}

template <size_t N>
void SyncBitsInOrder(SettingsWrapper& wrap, const char* section, const char* const (&keys)[N], uint32_t& word)
{
  for (uint32_t bit = 0; bit < N; bit++)
    SyncBit(wrap, section, keys[bit], word, bit);
}

} // namespace

void VemuxConfig::RecompilerOptions::SyncSettings(SettingsWrapper& wrap)
{
  static constexpr const char* kSection = "EmuCore/CPU/Recompiler";
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, EnableEE);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, EnableIOP);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, EnableEECache);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, EnableVU0);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, EnableVU1);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, EnableFastmem);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, PauseOnTLBMiss);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, vu0Overflow);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, vu0ExtraOverflow);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, vu0SignOverflow);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, vu0Underflow);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, vu1Overflow);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, vu1ExtraOverflow);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, vu1SignOverflow);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, vu1Underflow);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, fpuOverflow);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, fpuExtraOverflow);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, fpuFullMode);
}

uint32_t VemuxConfig::RecompilerOptions::FPUClampMode() const
{
  return fpuFullMode ? 3 : fpuExtraOverflow ? 2 : fpuOverflow ? 1 : 0;
}

uint32_t VemuxConfig::RecompilerOptions::VU0ClampMode() const
{
  return vu0SignOverflow ? 3 : vu0ExtraOverflow ? 2 : vu0Overflow ? 1 : 0;
}

void VemuxConfig::ProcessorOptions::SyncFPControlWord(SettingsWrapper& wrap, const char* section, FPControlWord& word,
                                                      const char* prefix)
{
  // One key carries both zero bits: a load sets both from it, a save writes it twice and the
  // flush-to-zero bit's value stays.
  const std::string zero_key = fmt::format("{}.DenormalsAreZero", prefix);
  word.DenormalsAreZero = wrap.SyncBitBool(section, zero_key.c_str(), word.DenormalsAreZero, word.DenormalsAreZero);
  word.FlushToZero = wrap.SyncBitBool(section, zero_key.c_str(), word.FlushToZero, word.FlushToZero);

  const std::string round_key = fmt::format("{}.Roundmode", prefix);
  uint32_t rounding = word.RoundingControl;
  wrap.SyncUInt(section, round_key.c_str(), rounding, rounding);
  word.RoundingControl = std::min(rounding, 3u);
}

bool VemuxConfig::ProcessorOptions::operator==(const ProcessorOptions& other) const
{
  return Recompiler == other.Recompiler && FPUFPCR == other.FPUFPCR && FPUDivFPCR == other.FPUDivFPCR &&
         VU0FPCR == other.VU0FPCR && VU1FPCR == other.VU1FPCR;
}

bool VemuxConfig::ProcessorOptions::RecompilerChoiceDiffers(const ProcessorOptions& other) const
{
  return Recompiler.EnableEE != other.Recompiler.EnableEE || Recompiler.EnableIOP != other.Recompiler.EnableIOP ||
         Recompiler.EnableVU0 != other.Recompiler.EnableVU0 || Recompiler.EnableVU1 != other.Recompiler.EnableVU1;
}

void VemuxConfig::SpeedTweakOptions::SyncSettings(SettingsWrapper& wrap)
{
  static constexpr const char* kSection = "EmuCore/Speedhacks";
  SETTINGS_SYNC_BIT_INT(wrap, kSection, EECycleRate);
  SETTINGS_SYNC_BIT_INT(wrap, kSection, EECycleSkip);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, fastCDVD);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, IntcStat);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, WaitLoop);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, vuFlagHack);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, vuThread);
  SETTINGS_SYNC_BIT_BOOL(wrap, kSection, vu1Instant);

  EECycleRate = std::clamp<int8_t>(EECycleRate, -3, 3);
  EECycleSkip = std::min<uint8_t>(EECycleSkip, 3);
}

bool VemuxConfig::SpeedTweakOptions::operator==(const SpeedTweakOptions& other) const
{
  return bitset == other.bitset && EECycleRate == other.EECycleRate && EECycleSkip == other.EECycleSkip;
}

const char* VemuxConfig::SpeedTweakOptions::SpeedHackName(SpeedHack hack)
{
  const auto index = static_cast<uint32_t>(hack);
  return index < std::size(kSpeedHackNames) ? kSpeedHackNames[index] : "";
}

std::optional<VemuxConfig::SpeedTweakOptions::SpeedHack> VemuxConfig::SpeedTweakOptions::SpeedHackFromName(
  std::string_view name)
{
  for (uint32_t i = 0; i < std::size(kSpeedHackNames); i++)
  {
    if (name == kSpeedHackNames[i])
      return static_cast<SpeedHack>(i);
  }
  return std::nullopt;
}

void VemuxConfig::SpeedTweakOptions::Set(SpeedHack hack, int32_t value)
{
  switch (hack)
  {
    case SpeedHack::MvuFlag:
      vuFlagHack = value != 0;
      break;
    case SpeedHack::InstantVU1:
      vu1Instant = value != 0;
      break;
    case SpeedHack::MTVU:
      vuThread = value != 0;
      break;
    case SpeedHack::EECycleRate:
      EECycleRate = static_cast<int8_t>(std::clamp(value, -3, 3));
      break;
  }
}

void VemuxConfig::GameFixFlags::SyncSettings(SettingsWrapper& wrap)
{
  for (const KeyedBit& fix : kGameFixKeys)
    SyncBit(wrap, "EmuCore/Gamefixes", fix.key, bitset, fix.bit);
}

const char* VemuxConfig::GameFixFlags::FixName(uint32_t fix)
{
  return fix < kFixCount ? kGameFixNames[fix] : "";
}

void VemuxConfig::GameFixFlags::Set(uint32_t fix, bool enabled)
{
  if (fix < kFixCount)
    SetBit(bitset, fix, enabled);
}

void VemuxConfig::TraceLogFlags::SyncSettings(SettingsWrapper& wrap)
{
  static constexpr const char* kSection = "EmuCore/TraceLog";
  SETTINGS_SYNC_BOOL(wrap, kSection, Enabled);
  SyncBitsInOrder(wrap, kSection, kEETraceKeys, EE.bitset);
  SyncBitsInOrder(wrap, kSection, kIOPTraceKeys, IOP.bitset);
  SyncBitsInOrder(wrap, kSection, kMiscTraceKeys, MISC.bitset);
}

void VemuxConfig::TraceLogFlags::ApplyToChannels() const
{
  TraceChannels::EE& ee = g_TraceChannels.ee;
  TraceChannel* const ee_channels[] = {
    &ee.bios,    &ee.memory,   &ee.giftags,      &ee.vifcodes, &ee.mskpath3, &ee.r5900, &ee.cop0,
    &ee.fpu,     &ee.vumacro,  &ee.cache,        &ee.hw_regs,  &ee.unknown_regs, &ee.dma_regs, &ee.ipu,
    &ee.dma_ctrl, &ee.counters, &ee.mfifo,       &ee.vif,      &ee.gif,
  };
  TraceChannels::IOP& iop = g_TraceChannels.iop;
  TraceChannel* const iop_channels[] = {
    &iop.bios,     &iop.memorycards, &iop.pad,      &iop.r3000a,   &iop.cop2, &iop.memory, &iop.hw_regs,
    &iop.unknown_regs, &iop.dma_regs, &iop.dma_ctrl, &iop.counters, &iop.cdvd, &iop.mdec,
  };
  static_assert(std::size(ee_channels) == std::size(kEETraceKeys));
  static_assert(std::size(iop_channels) == std::size(kIOPTraceKeys));

  for (uint32_t bit = 0; bit < std::size(ee_channels); bit++)
    ee_channels[bit]->enabled = BitOf(EE.bitset, bit);
  for (uint32_t bit = 0; bit < std::size(iop_channels); bit++)
    iop_channels[bit]->enabled = BitOf(IOP.bitset, bit);
  g_TraceChannels.sif.enabled = MISC.sif;
}
