// Call-throughs to an outside achievements tool that takes the kit's place in external-integration
// mode. Each hook starts null; a null hook answers as a tool that knows nothing and refuses
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace Achievements::RAIntegrationHooks {

struct Table
{
  uint32_t (*identify_hash)(const char* hash) = nullptr;
  void (*activate_game)(uint32_t game_id) = nullptr;
  int (*confirm_unload)(bool quitting) = nullptr;
  void (*set_paused)(bool paused) = nullptr;
  int (*capture_state)(uint8_t* buffer, int size) = nullptr;
  void (*restore_state)(const uint8_t* data, size_t size) = nullptr;
  void (*reset)() = nullptr;
  void (*do_frame)(uint8_t value) = nullptr;
  int (*hardcore_mode_active)() = nullptr;
  void (*disable_hardcore_mode)(int value) = nullptr;
};

// The installed hooks; the table starts empty.
Table& Hooks();

uint32_t IdentifyHash(std::string_view hash);
void ActivateGame(uint32_t game_id);
bool ConfirmUnload(bool quitting);
void SetPaused(bool paused);
int CaptureState(uint8_t* buffer, int size);
void RestoreState(std::span<const uint8_t> data);
void Reset();
void DoFrame(uint8_t value);
int HardcoreModeActive();
void DisableHardcoreMode(int value);

} // namespace Achievements::RAIntegrationHooks

namespace Achievements::RAIntegration {

// What the outside tool asks of the emulator: pause or resume a live machine; nothing without one.
extern const std::function<void()> RACallbackCausePause;
extern const std::function<void()> RACallbackCauseUnpause;

} // namespace Achievements::RAIntegration
