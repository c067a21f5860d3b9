#include "vemux/VM/PatchApply.h"

#include "common/Logger.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EEMemoryInterface.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/IOP/IOPMemoryInterface.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/VM/VMManagerLinks.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace Patch {

std::vector<const PatchCommand*> s_active_patch_commands;
std::vector<DynamicPatch> s_active_dynamic_patches;
std::vector<std::string> s_enabled_patches;
std::vector<std::string> s_enabled_cheats;
std::vector<std::string> s_just_enabled_patches;
std::vector<std::string> s_just_enabled_cheats;

} // namespace Patch

namespace {

constexpr LogColor kEnabledColor = 2;
constexpr LogColor kOverrideColor = 7;
constexpr char kPatchIcon[] = "\xef\x91\xa2"; // U+F462
constexpr float kPatchMessageSeconds = 5.0f;

uint32_t s_gamedb_patch_count = 0;
uint32_t s_game_patch_count = 0;
uint32_t s_cheat_patch_count = 0;
std::optional<float> s_override_aspect_ratio;
std::optional<GSInterlaceMode> s_override_interlace_mode;

void HostCpuThreadRunner(std::function<void()> task)
{
  Host::RunOnCPUThread(std::move(task), false);
}

std::atomic<Patch::CpuThreadRunner> s_cpu_thread_runner{HostCpuThreadRunner};

bool InHardcoreMode()
{
  return VMManager::Internal::Links().InHardcoreMode();
}

// The names of `now` that were not in `before`, in list order.
std::vector<std::string> NewNames(const std::vector<std::string>& before, const std::vector<std::string>& now)
{
  std::vector<std::string> added;
  for (const std::string& name : now)
  {
    if (std::find(before.begin(), before.end(), name) == before.end())
      added.push_back(name);
  }
  return added;
}

bool Contains(const std::vector<std::string>& list, std::string_view name)
{
  return std::find(list.begin(), list.end(), name) != list.end();
}

void ReloadEnabledLists()
{
  const std::vector<std::string> old_cheats = std::move(Patch::s_enabled_cheats);
  Patch::s_enabled_cheats.clear();
  if (g_emulator_config.EnableCheats && !InHardcoreMode())
    Patch::s_enabled_cheats = Host::ReadStringListSetting("Cheats", "Enable");

  const std::vector<std::string> old_patches = std::move(Patch::s_enabled_patches);
  Patch::s_enabled_patches = Host::ReadStringListSetting("Patches", "Enable");
  const std::vector<std::string> disabled = Host::ReadStringListSetting("Patches", "Disable");
  if (g_emulator_config.EnableWideScreenPatches && !Contains(Patch::s_enabled_patches, "Widescreen 16:9"))
    Patch::s_enabled_patches.emplace_back("Widescreen 16:9");
  if (g_emulator_config.EnableNoInterlacingPatches && !Contains(Patch::s_enabled_patches, "No-Interlacing"))
    Patch::s_enabled_patches.emplace_back("No-Interlacing");
  std::erase_if(Patch::s_enabled_patches, [&](const std::string& name) { return Contains(disabled, name); });

  Patch::s_just_enabled_cheats = NewNames(old_cheats, Patch::s_enabled_cheats);
  Patch::s_just_enabled_patches = NewNames(old_patches, Patch::s_enabled_patches);
}

void AppendCount(std::string& message, const char* text, uint32_t count)
{
  if (count == 0)
    return;
  const std::string line = Host::FormatPluralText("Patch", text, "OSD Message", static_cast<int>(count));
  message = fmt::format("{}{}", message.empty() ? std::string() : message + "\n", line);
}

// Applies every command of `place` over the active list, the state zeroed at each separator.
void ApplyPass(Patch::PatchPlace place, MemoryInterface& ee, MemoryInterface& iop)
{
  Patch::ExtendedCodeState state{};
  for (const Patch::PatchCommand* command : Patch::s_active_patch_commands)
  {
    if (!command)
    {
      state = {};
      continue;
    }
    if (command->place == place)
      Patch::ApplyPatch(*command, ee, iop, state);
  }
}

uint16_t ByteSwap16(uint16_t value)
{
  return static_cast<uint16_t>((value << 8) | (value >> 8));
}

uint32_t ByteSwap32(uint32_t value)
{
  return __builtin_bswap32(value);
}

void FinishPointerChain(Patch::ExtendedCodeState& state, MemoryInterface& ee)
{
  state.pending = 0;
  if (state.pointer_invalid)
    return;
  switch (state.size)
  {
    case 0:
      ee.WriteU8IfChanged(state.address, static_cast<uint8_t>(state.value));
      break;
    case 1:
      ee.WriteU16IfChanged(state.address, static_cast<uint16_t>(state.value));
      break;
    case 2:
      ee.WriteU32IfChanged(state.address, state.value);
      break;
    default:
      break;
  }
}

// Reads the pointer at `at`; a pointer without address bits marks the chain invalid.
uint32_t ReadChainPointer(Patch::ExtendedCodeState& state, MemoryInterface& ee, uint32_t at)
{
  const uint32_t pointer = ee.ReadU32(at, nullptr);
  if ((pointer & 0x0FFFFFFC) == 0)
    state.pointer_invalid = true;
  return pointer;
}

void ContinuePending(Patch::ExtendedCodeState& state, MemoryInterface& ee, uint32_t a, uint32_t v)
{
  switch (state.pending)
  {
    case 0x3040:
      ee.WriteU32(state.address, ee.ReadU32(state.address, nullptr) + a);
      state.pending = 0;
      break;
    case 0x3050:
      ee.WriteU32(state.address, ee.ReadU32(state.address, nullptr) - a);
      state.pending = 0;
      break;
    case 0x4000:
      for (uint32_t i = 0; i < state.count; ++i)
        ee.WriteU32IfChanged(state.address + i * state.value, a + i * v);
      state.pending = 0;
      break;
    case 0x5000:
      for (uint32_t i = 0; i < state.count; ++i)
        ee.WriteU8IfChanged((a + i) & 0x0FFFFFFF, ee.ReadU8(state.address + i, nullptr));
      state.pending = 0;
      break;
    case 0x6000:
    {
      state.pointer_invalid = false;
      state.count = (a & 0xFFFF) != 0 ? (a & 0xFFFF) : 1;
      state.size = (a >> 16) & 0xF;
      const uint32_t pointer = ReadChainPointer(state, ee, state.address);
      state.address = pointer + v;
      if (--state.count > 0)
        state.pending = 0x6001;
      else
        FinishPointerChain(state, ee);
      break;
    }
    case 0x6001:
    {
      uint32_t pointer = state.pointer_invalid ? 0 : ReadChainPointer(state, ee, state.address & 0x0FFFFFFF);
      state.address = pointer + a;
      if (--state.count == 0)
      {
        FinishPointerChain(state, ee);
        break;
      }
      pointer = state.pointer_invalid ? 0 : ReadChainPointer(state, ee, state.address);
      state.address = pointer + v;
      if (--state.count == 0)
        FinishPointerChain(state, ee);
      break;
    }
    default:
      state.pending = 0;
      break;
  }
}

void Condition(Patch::ExtendedCodeState& state, MemoryInterface& ee, uint32_t address, uint32_t descriptor)
{
  const uint32_t skip = descriptor >> 24;
  const uint32_t comparison = (descriptor >> 20) & 0xF;
  const uint32_t width = (descriptor >> 16) & 0xF;
  if (comparison >= 8 || width > 1)
    return;
  const uint32_t m = width == 0 ? ee.ReadU16(address, nullptr) : ee.ReadU8(address, nullptr);
  const uint32_t v = width == 0 ? (descriptor & 0xFFFF) : (descriptor & 0xFF);
  bool run = false;
  switch (comparison)
  {
    case 0: run = m == v; break;
    case 1: run = m != v; break;
    case 2: run = m < v; break;
    case 3: run = m > v; break;
    case 4: run = (m & v) == 0; break;
    case 5: run = (m & v) != 0; break;
    case 6: run = (m | v) == 0; break;
    default: run = (m | v) != 0; break;
  }
  if (!run)
    state.skip = skip != 0 ? skip : 1;
  state.pending = 0;
}

void BitOperation(MemoryInterface& ee, uint32_t address, uint32_t v)
{
  switch ((v >> 20) & 0xF)
  {
    case 0: ee.WriteU8(address, ee.ReadU8(address, nullptr) | static_cast<uint8_t>(v)); break;
    case 1: ee.WriteU16(address, ee.ReadU16(address, nullptr) | static_cast<uint16_t>(v)); break;
    case 2: ee.WriteU8(address, ee.ReadU8(address, nullptr) & static_cast<uint8_t>(v)); break;
    case 3: ee.WriteU16(address, ee.ReadU16(address, nullptr) & static_cast<uint16_t>(v)); break;
    case 4: ee.WriteU8(address, ee.ReadU8(address, nullptr) ^ static_cast<uint8_t>(v)); break;
    case 5: ee.WriteU16(address, ee.ReadU16(address, nullptr) ^ static_cast<uint16_t>(v)); break;
    default: break;
  }
}

// The 3-codes of the form 30x0nnnn: an 8- or 16-bit increment or decrement, or the start of a
// 32-bit one.
void IncrementCode(Patch::ExtendedCodeState& state, MemoryInterface& ee, uint32_t a, uint32_t v)
{
  if ((a & 0x0F0F0000) != 0)
    return;
  switch ((a >> 20) & 0xF)
  {
    case 0: ee.WriteU8(v, static_cast<uint8_t>(ee.ReadU8(v, nullptr) + (a & 0xFF))); state.pending = 0; break;
    case 1: ee.WriteU8(v, static_cast<uint8_t>(ee.ReadU8(v, nullptr) - (a & 0xFF))); state.pending = 0; break;
    case 2: ee.WriteU16(v, static_cast<uint16_t>(ee.ReadU16(v, nullptr) + (a & 0xFFFF))); state.pending = 0; break;
    case 3: ee.WriteU16(v, static_cast<uint16_t>(ee.ReadU16(v, nullptr) - (a & 0xFFFF))); state.pending = 0; break;
    case 4: state.address = v; state.pending = 0x3040; break;
    case 5: state.address = v; state.pending = 0x3050; break;
    default: break;
  }
}

void ApplyExtended(Patch::ExtendedCodeState& state, MemoryInterface& ee, uint32_t a, uint32_t v)
{
  if (state.skip != 0)
  {
    --state.skip;
    return;
  }
  if (state.pending != 0)
  {
    ContinuePending(state, ee, a, v);
    return;
  }
  const uint32_t address = a & 0x0FFFFFFF;
  switch (a >> 28)
  {
    case 0x0: ee.WriteU8IfChanged(a, static_cast<uint8_t>(v)); state.pending = 0; break;
    case 0x1: ee.WriteU16IfChanged(address, static_cast<uint16_t>(v)); state.pending = 0; break;
    case 0x2: ee.WriteU32IfChanged(address, v); state.pending = 0; break;
    case 0x3: IncrementCode(state, ee, a, v); break;
    case 0x4:
      state.address = address;
      state.count = v >> 16;
      state.value = 4 * (v & 0xFFFF);
      state.pending = 0x4000;
      break;
    case 0x5:
      state.address = address;
      state.count = v;
      state.pending = 0x5000;
      break;
    case 0x6:
      state.address = address;
      state.value = v;
      state.count = 0;
      state.pending = 0x6000;
      break;
    case 0x7: BitOperation(ee, address, v); state.pending = 0; break;
    case 0xD: Condition(state, ee, address, v); break;
    case 0xE:
      Condition(state, ee, v & 0x0FFFFFFF,
                (((a >> 16) & 0xFF) << 24) | ((v >> 28) << 20) | (((a >> 24) & 0xF) << 16) | (a & 0xFFFF));
      break;
    default: break;
  }
}

// The dynamic patch's pattern compared through the EE's physical map; a word on a page that
// handlers serve has no host memory and matches nothing.
bool PatternMatches(const Patch::DynamicPatch& patch, uint32_t address)
{
  for (const Patch::DynamicPatchEntry& entry : patch.pattern)
  {
    const void* host = vtlbPhysicalToHost((address + entry.offset) & 0x1FFFFFFF);
    if (!host)
      return false;
    uint32_t word = 0;
    std::memcpy(&word, host, sizeof(word));
    if (word != entry.value)
      return false;
  }
  return true;
}

void ApplyDynamicList(const std::vector<Patch::DynamicPatch>& patches, uint32_t address)
{
  for (const Patch::DynamicPatch& patch : patches)
  {
    if (!PatternMatches(patch, address))
      continue;
    LogInfo("Applying Dynamic Patch to address 0x%08X", address);
    for (const Patch::DynamicPatchEntry& entry : patch.replacement)
      vtlbWrite32(address + entry.offset, entry.value);
  }
}

} // namespace

void Patch::SetCpuThreadRunner(CpuThreadRunner runner)
{
  s_cpu_thread_runner.store(runner ? runner : HostCpuThreadRunner);
}

void Patch::ReloadPatches(std::string_view serial, uint32_t crc, bool reload_files, bool reload_enabled_list,
                          bool verbose, bool verbose_if_changed)
{
  LoadPatchLists(serial, crc, reload_files);
  UpdateActivePatches(reload_enabled_list, verbose, verbose_if_changed, false);
}

void Patch::UpdateActivePatches(bool reload_enabled_list, bool verbose, bool verbose_if_changed,
                                bool apply_new_patches)
{
  if (reload_enabled_list)
    ReloadEnabledLists();

  const size_t previous_count = s_active_patch_commands.size();
  s_active_patch_commands.clear();
  s_active_dynamic_patches.clear();
  s_override_aspect_ratio.reset();
  s_override_interlace_mode.reset();

  std::string message;
  message.reserve(256);
  if (g_emulator_config.EnablePatches)
  {
    s_gamedb_patch_count = EnablePatches(s_gamedb_patches, {}, nullptr);
    AppendCount(message, "%n GameDB patches are active.", s_gamedb_patch_count);
  }
  s_game_patch_count = EnablePatches(s_game_patches, s_enabled_patches, apply_new_patches ? &s_just_enabled_patches : nullptr);
  AppendCount(message, "%n game patches are active.", s_game_patch_count);
  if (g_emulator_config.EnableCheats)
  {
    s_cheat_patch_count =
        EnablePatches(s_cheat_patches, s_enabled_cheats, apply_new_patches ? &s_just_enabled_cheats : nullptr);
    AppendCount(message, "%n cheat patches are active.", s_cheat_patch_count);
  }
  else
  {
    s_cheat_patch_count = 0;
  }

  const bool changed = s_active_patch_commands.size() != previous_count;
  const bool only_gamedb = s_gamedb_patch_count != 0 && s_game_patch_count == 0 && s_cheat_patch_count == 0;
  if ((verbose || (verbose_if_changed && changed)) && !only_gamedb)
  {
    ImGuiManager::QueueIconOSDMessage(
        "LoadPatches", kPatchIcon,
        message.empty() ? Host::LookupTranslationAsString(
                              "Patch", "No cheats or patches (widescreen, compatibility or others) are found / enabled.")
                        : message,
        kPatchMessageSeconds);
  }

  if (Patch::HasDynamicPatches() && activeEeCpu)
    activeEeCpu->Reset();
}

uint32_t Patch::EnablePatches(const std::vector<PatchGroup>& patches, const std::vector<std::string>& enable_list,
                              const std::vector<std::string>* enable_immediately_list)
{
  uint32_t count = 0;
  for (const PatchGroup& group : patches)
  {
    if (!group.name.empty() && !Contains(enable_list, group.name))
      continue;
    Logger::FormatAndWrite(3, kEnabledColor, "Enabled patch: {}", group.name.empty() ? "<unknown>" : group.name);
    s_active_patch_commands.push_back(nullptr);
    for (const PatchCommand& command : group.commands)
    {
      s_active_patch_commands.push_back(&command);
      if (Logger::HighestSinkLevel() > 3)
      {
        Logger::FormatAndWrite(4, 0, "  {},{},{},{:08x},{:x}", kPatchPlaceNames[static_cast<int>(command.place)],
                               kPatchCpuNames[static_cast<int>(command.cpu)],
                               kPatchDataTypeNames[static_cast<int>(command.type)], command.address, command.data);
      }
    }
    s_active_dynamic_patches.insert(s_active_dynamic_patches.end(), group.dynamic_patches.begin(),
                                    group.dynamic_patches.end());
    if (group.override_aspect_ratio)
      s_override_aspect_ratio = group.override_aspect_ratio;
    if (group.override_interlace_mode)
      s_override_interlace_mode = group.override_interlace_mode;
    count += group.name.empty() ? static_cast<uint32_t>(group.commands.size() + group.dynamic_patches.size()) : 1;
  }

  if (enable_immediately_list && !enable_immediately_list->empty())
  {
    // The task runs later on the CPU thread, after a reload may have replaced the lists: it keeps
    // the names and applies the matching groups of the list as it is then.
    s_cpu_thread_runner.load()([&patches, names = *enable_immediately_list] {
      for (const PatchGroup& group : patches)
      {
        if (!Contains(names, group.name))
          continue;
        EEMemoryInterface ee;
        IOPMemoryInterface iop;
        ExtendedCodeState state{};
        for (const PatchCommand& command : group.commands)
        {
          if (command.place == PatchPlace::OnBootAndWhenEnabled)
            ApplyPatch(command, ee, iop, state);
        }
      }
    });
  }
  return count;
}

void Patch::ApplyBootPatches()
{
  EEMemoryInterface ee;
  IOPMemoryInterface iop;
  ApplyPass(PatchPlace::OnBoot, ee, iop);
  ApplyPass(PatchPlace::OnBootAndContinuously, ee, iop);
  ApplyPass(PatchPlace::OnBootAndWhenEnabled, ee, iop);
}

void Patch::ApplyContinuousPatches()
{
  EEMemoryInterface ee;
  IOPMemoryInterface iop;
  ApplyPass(PatchPlace::Continuously, ee, iop);
  ApplyPass(PatchPlace::OnBootAndContinuously, ee, iop);
}

void Patch::ApplyPatch(const PatchCommand& command, MemoryInterface& ee, MemoryInterface& iop,
                       ExtendedCodeState& state)
{
  const bool on_ee = command.cpu == PatchCpu::EE;
  if (!on_ee && command.cpu != PatchCpu::IOP)
    return;
  MemoryInterface& memory = on_ee ? ee : iop;
  const uint64_t data = command.data;
  switch (command.type)
  {
    case PatchDataType::Byte:
      memory.WriteU8IfChanged(command.address, static_cast<uint8_t>(data));
      break;
    case PatchDataType::Short:
      memory.WriteU16IfChanged(command.address, static_cast<uint16_t>(data));
      break;
    case PatchDataType::Word:
      memory.WriteU32IfChanged(command.address, static_cast<uint32_t>(data));
      break;
    case PatchDataType::Bytes:
      memory.WriteBlockIfChanged(command.address, command.bytes.get(), static_cast<uint32_t>(data));
      break;
    case PatchDataType::Double:
      if (on_ee)
        ee.WriteU64IfChanged(command.address, data);
      break;
    case PatchDataType::Extended:
      if (on_ee)
        ApplyExtended(state, ee, command.address, static_cast<uint32_t>(data));
      break;
    case PatchDataType::BEShort:
      if (on_ee)
        ee.WriteU16IfChanged(command.address, ByteSwap16(static_cast<uint16_t>(data)));
      break;
    case PatchDataType::BEWord:
      if (on_ee)
        ee.WriteU32IfChanged(command.address, ByteSwap32(static_cast<uint32_t>(data)));
      break;
    case PatchDataType::BEDouble:
      if (on_ee)
        ee.WriteU64IfChanged(command.address, __builtin_bswap64(data));
      break;
  }
}

bool Patch::HasDynamicPatches()
{
  return !s_gamedb_dynamic_patches.empty() || !s_active_dynamic_patches.empty();
}

void Patch::ApplyDynamicPatches(uint32_t address)
{
  ApplyDynamicList(s_active_dynamic_patches, address);
  ApplyDynamicList(s_gamedb_dynamic_patches, address);
}

void Patch::ApplyPatchSettingOverrides()
{
  if (s_override_aspect_ratio && g_emulator_config.GS.AspectRatio == AspectRatioType::Auto4_3_3_2)
  {
    g_emulator_config.CurrentCustomAspectRatio = *s_override_aspect_ratio;
    Logger::FormatAndWrite(3, kOverrideColor, "Patch: Setting aspect ratio to {} by patch request.",
                           *s_override_aspect_ratio);
  }
  if (s_override_interlace_mode && g_emulator_config.GS.deinterlace_mode == GSInterlaceMode::Automatic)
  {
    Logger::FormatAndWrite(3, kOverrideColor, "Patch: Setting deinterlace mode to {} by patch request.",
                           static_cast<int>(*s_override_interlace_mode));
    g_emulator_config.GS.deinterlace_mode = *s_override_interlace_mode;
  }
}

bool Patch::ReloadPatchAffectingOptions()
{
  constexpr const char* kAspectNames[] = {"Stretch", "Auto 4:3/3:2", "4:3", "16:9", "10:7"};
  const AspectRatioType old_aspect = g_emulator_config.GS.AspectRatio;
  const float old_custom = g_emulator_config.CurrentCustomAspectRatio;
  const GSInterlaceMode old_interlace = g_emulator_config.GS.deinterlace_mode;

  const std::string name =
      Host::ReadStringSetting("EmuCore/GS", "AspectRatio", kAspectNames[static_cast<int>(old_aspect)]);
  g_emulator_config.GS.AspectRatio = AspectRatioType::Auto4_3_3_2;
  for (size_t i = 0; i < std::size(kAspectNames); ++i)
  {
    if (name == kAspectNames[i])
      g_emulator_config.GS.AspectRatio = static_cast<AspectRatioType>(i);
  }
  g_emulator_config.GS.deinterlace_mode =
      static_cast<GSInterlaceMode>(Host::ReadIntSetting("EmuCore/GS", "deinterlace_mode", 0));
  ApplyPatchSettingOverrides();

  return g_emulator_config.GS.AspectRatio != old_aspect ||
         !(g_emulator_config.CurrentCustomAspectRatio == old_custom) ||
         g_emulator_config.GS.deinterlace_mode != old_interlace;
}

void Patch::UnloadPatches()
{
  s_override_aspect_ratio.reset();
  s_override_interlace_mode.reset();
  s_patches_crc = 0;
  s_active_patch_commands.clear();
  std::vector<DynamicPatch>().swap(s_active_dynamic_patches);
  std::vector<DynamicPatch>().swap(s_gamedb_dynamic_patches);
  std::vector<std::string>().swap(s_enabled_patches);
  std::vector<std::string>().swap(s_enabled_cheats);
  std::vector<PatchGroup>().swap(s_gamedb_patches);
  std::vector<PatchGroup>().swap(s_game_patches);
  std::vector<PatchGroup>().swap(s_cheat_patches);
}

uint32_t Patch::GetActiveGameDBPatchCount()
{
  return s_gamedb_patch_count;
}

uint32_t Patch::GetActiveGamePatchCount()
{
  return s_game_patch_count;
}

uint32_t Patch::GetActiveCheatCount()
{
  return s_cheat_patch_count;
}

uint32_t Patch::GetAllActivePatchCount()
{
  return s_gamedb_patch_count + s_game_patch_count + s_cheat_patch_count;
}
