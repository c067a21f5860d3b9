#include "vemux/VM/Files/GameDatabase.h"

#include "common/LogColors.h"
#include "common/Logger.h"
#include "vemux/EE/Vtlb.h"

#include <fmt/format.h>

#include <iterator>
namespace GameDatabase {

namespace {

// One line per set value: the change at information level, or the skip as a warning.
template <typename... Args>
void LogChange(bool apply, const char* change, const char* skip, const Args&... args)
{
  Logger::FormatAndWrite(3, apply ? 0 : kLogWarningColor, fmt::runtime(apply ? change : skip), args...);
}

// Each clamp level switches on one bit more; 0 or a negative mode clears them all.
void SetClampBits(int32_t mode, uint32_t (&bits)[3])
{
  for (int32_t level = 0; level < 3; level++)
    bits[level] = mode > level ? 1u : 0u;
}

} // namespace

void TitleEntry::ApplyGameFixes(VemuxConfig& config, bool apply) const
{
  if (!apply)
    LogWarning("GameDB: Game Fixes are disabled");

  const struct
  {
    RoundMode mode;
    FPControlWord* word;
    const char* change;
    const char* skip;
  } kRoundModes[] = {
    {ee_round_mode, &config.Cpu.FPUFPCR, "GameDB: Changing EE/FPU roundmode to {} [{}]",
     "GameDB: Skipping changing EE/FPU roundmode to {} [{}]"},
    {ee_div_round_mode, &config.Cpu.FPUDivFPCR, "GameDB: Changing EE/FPU divison roundmode to {} [{}]",
     "GameDB: Skipping changing EE/FPU roundmode to {} [{}]"},
    {vu0_round_mode, &config.Cpu.VU0FPCR, "GameDB: Changing VU0 roundmode to {} [{}]",
     "GameDB: Skipping changing VU0 roundmode to {} [{}]"},
    {vu1_round_mode, &config.Cpu.VU1FPCR, "GameDB: Changing VU1 roundmode to {} [{}]",
     "GameDB: Skipping changing VU1 roundmode to {} [{}]"},
  };
  for (const auto& round : kRoundModes)
  {
    if (round.mode == RoundMode::Undefined)
      continue;
    const int mode = static_cast<int>(round.mode);
    LogChange(apply, round.change, round.skip, mode, GetRoundModeName(round.mode));
    if (apply)
      round.word->RoundingControl = static_cast<uint32_t>(mode);
  }

  VemuxConfig::RecompilerOptions& recompiler = config.Cpu.Recompiler;
  const struct
  {
    ClampMode mode;
    const char* change;
    const char* skip;
  } kClampModes[] = {
    {ee_clamp_mode, "GameDB: Changing EE/FPU clamp mode [mode={}]", "GameDB: Skipping changing EE/FPU clamp mode [mode={}]"},
    {vu0_clamp_mode, "GameDB: Changing VU0 clamp mode [mode={}]", "GameDB: Skipping changing VU0 clamp mode [mode={}]"},
    {vu1_clamp_mode, "GameDB: Changing VU1 clamp mode [mode={}]", "GameDB: Skipping changing VU1 clamp mode [mode={}]"},
  };
  for (size_t unit = 0; unit < std::size(kClampModes); unit++)
  {
    const ClampMode clamp = kClampModes[unit].mode;
    if (clamp == ClampMode::Undefined)
      continue;
    const int32_t mode = static_cast<int32_t>(clamp);
    LogChange(apply, kClampModes[unit].change, kClampModes[unit].skip, mode);
    if (!apply)
      continue;
    uint32_t bits[3];
    SetClampBits(mode, bits);
    if (unit == 0)
    {
      recompiler.fpuOverflow = bits[0];
      recompiler.fpuExtraOverflow = bits[1];
      recompiler.fpuFullMode = bits[2];
    }
    else if (unit == 1)
    {
      recompiler.vu0Overflow = bits[0];
      recompiler.vu0ExtraOverflow = bits[1];
      recompiler.vu0SignOverflow = bits[2];
    }
    else
    {
      recompiler.vu1Overflow = bits[0];
      recompiler.vu1ExtraOverflow = bits[1];
      recompiler.vu1SignOverflow = bits[2];
    }
  }

  for (const auto& [id, value] : speed_hacks)
  {
    const auto hack = static_cast<VemuxConfig::SpeedTweakOptions::SpeedHack>(id);
    if (apply)
      config.Speedhacks.Set(hack, value);
    LogChange(apply, "GameDB: Setting Speedhack '{}' to [mode={}]", "GameDB: Skipping setting Speedhack '{}' to [mode={}]",
              VemuxConfig::SpeedTweakOptions::SpeedHackName(hack), value);
  }

  for (const int32_t fix : game_fixes)
  {
    const auto bit = static_cast<uint32_t>(fix);
    LogChange(apply, "GameDB: Enabled Gamefix: {}", "GameDB: Skipping Gamefix: {}",
              VemuxConfig::GameFixFlags::FixName(bit));
    if (!apply)
      continue;
    config.Gamefixes.Set(bit, true);
    // The fix preloads a TLB cache the game keeps, which needs the virtual-to-physical page map.
    if (bit == 1)
      vtlbEnsureVirtualToPhysicalMap();
  }
}

} // namespace GameDatabase
