// Applying the loaded patches: which groups are active, the boot, continuous and just-enabled
// passes over guest memory, the extended command language, dynamic code patches, and the aspect
// ratio and interlace overrides a group may request.
#pragma once

#include "vemux/VM/Files/Patch.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class MemoryInterface;

namespace Patch {

// The extended interpreter's state over one pass; zeroed at its start and at every group separator.
struct ExtendedCodeState
{
  uint32_t skip;
  uint32_t count;
  uint32_t value;
  uint32_t pending;
  uint32_t address;
  uint32_t size;
  bool pointer_invalid;
};

// Null entries separate the groups.
extern std::vector<const PatchCommand*> s_active_patch_commands;
extern std::vector<DynamicPatch> s_active_dynamic_patches;
extern std::vector<std::string> s_enabled_patches;
extern std::vector<std::string> s_enabled_cheats;
extern std::vector<std::string> s_just_enabled_patches;
extern std::vector<std::string> s_just_enabled_cheats;

// Loads the three lists for the game, then UpdateActivePatches with the flags and without
// applying new patches.
void ReloadPatches(std::string_view serial, uint32_t crc, bool reload_files, bool reload_enabled_list, bool verbose,
                   bool verbose_if_changed);
void UpdateActivePatches(bool reload_enabled_list, bool verbose, bool verbose_if_changed, bool apply_new_patches);
uint32_t EnablePatches(const std::vector<PatchGroup>& patches, const std::vector<std::string>& enable_list,
                       const std::vector<std::string>* enable_immediately_list);
void ApplyBootPatches();
void ApplyContinuousPatches();
void ApplyPatch(const PatchCommand& command, MemoryInterface& ee, MemoryInterface& iop, ExtendedCodeState& state);
void ApplyDynamicPatches(uint32_t address);
bool HasDynamicPatches();
void ApplyPatchSettingOverrides();
bool ReloadPatchAffectingOptions();
void UnloadPatches();

uint32_t GetActiveGameDBPatchCount();
uint32_t GetActiveGamePatchCount();
uint32_t GetActiveCheatCount();
uint32_t GetAllActivePatchCount();

// Where the task that applies just-enabled groups goes; the host's CPU-thread queue unless a
// caller installs another. Null restores the host's.
using CpuThreadRunner = void (*)(std::function<void()> task);
void SetCpuThreadRunner(CpuThreadRunner runner);

} // namespace Patch
