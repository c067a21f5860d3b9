// What the machine asks of the achievements glue, whose library sits above the VM manager: the
// glue registers its hooks once, when the program that links it sets up. With none registered
// every call answers as a machine without achievements: no hardcore mode, resets confirmed, no
// save-state member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class SaveStateBase;
struct VemuxConfig;

struct AchievementsHooks
{
  // Every entry is null until the glue registers (RegisterMachineHooks), as for a machine without
  // achievements. CPU thread.
  void (*leave_hardcore_mode)() = nullptr;
  bool (*reset_hardcore_mode)(bool booting) = nullptr;
  void (*notify_game_change)(uint32_t disc_crc, uint32_t crc) = nullptr;
  bool (*confirm_system_reset)() = nullptr;
  void (*reset_client)() = nullptr;
  void (*frame_update)() = nullptr;
  void (*apply_settings)(const VemuxConfig& previous) = nullptr;
  void (*pause_changed)(bool paused) = nullptr;
  bool (*save_state)(SaveStateBase& state) = nullptr;
  void (*load_state)(const uint8_t* data, size_t size) = nullptr;
  // Any thread.
  bool (*in_hardcore_mode)() = nullptr;
  bool (*service_active)() = nullptr;
  // Under the glue's lock: false unless the service identified the game and it has achievements or
  // leaderboards; else the game's image address and its rich-presence text, either empty when
  // not known.
  bool (*rich_presence)(std::string* image_url, std::string* text) = nullptr;
};

namespace VMManager::Internal {

// The table must outlive its registration; null clears it.
void SetAchievementsHooks(const AchievementsHooks* hooks);
// The registered table, or one of empty entries.
const AchievementsHooks& RegisteredAchievementsHooks();

} // namespace VMManager::Internal
