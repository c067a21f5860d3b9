// What the machine tells the full-screen interface, whose library sits above the VM manager: the
// interface registers its hooks when it starts and clears them when it stops. With none
// registered every event is ignored and every question answered as if no window were open.
#pragma once

#include <cstdint>
#include <string>

struct VemuxConfig;

struct FullscreenUIHooks
{
  // Every entry is null while the interface is not set up: it has nothing to follow or show.
  // CPU thread.
  void (*vm_started)() = nullptr;
  void (*vm_destroyed)() = nullptr;
  void (*vm_resumed)() = nullptr;
  void (*game_changed)(std::string path, std::string serial, std::string title, uint32_t disc_crc,
                       uint32_t crc) = nullptr;
  void (*config_changed)(const VemuxConfig& previous) = nullptr;
  // GS thread.
  bool (*any_window_open)() = nullptr;
  // Any thread: failed state loads and saves of the save-state selector.
  void (*report_state_load_error)(const std::string& message, int32_t slot, bool backup) = nullptr;
  void (*report_state_save_error)(const std::string& message, int32_t slot) = nullptr;
};

namespace VMManager::Internal {

// The table must outlive its registration; null clears it.
void SetFullscreenUIHooks(const FullscreenUIHooks* hooks);
// The registered table, or one of empty entries.
const FullscreenUIHooks& RegisteredFullscreenUIHooks();

} // namespace VMManager::Internal
