#include "vemux/Achievements/RAIntegrationHooks.h"

#include "vemux/VM/VMManager.h"

#include <string>

namespace Achievements::RAIntegrationHooks {

Table& Hooks()
{
  static Table table;
  return table;
}

uint32_t IdentifyHash(std::string_view hash)
{
  const std::string text(hash);
  return Hooks().identify_hash ? Hooks().identify_hash(text.c_str()) : 0;
}

void ActivateGame(uint32_t game_id)
{
  if (Hooks().activate_game)
    Hooks().activate_game(game_id);
}

bool ConfirmUnload(bool quitting)
{
  return !Hooks().confirm_unload || Hooks().confirm_unload(quitting) != 0;
}

void SetPaused(bool paused)
{
  if (Hooks().set_paused)
    Hooks().set_paused(paused);
}

int CaptureState(uint8_t* buffer, int size)
{
  return Hooks().capture_state ? Hooks().capture_state(buffer, size) : 0;
}

void RestoreState(std::span<const uint8_t> data)
{
  if (Hooks().restore_state)
    Hooks().restore_state(data.data(), data.size());
}

void Reset()
{
  if (Hooks().reset)
    Hooks().reset();
}

void DoFrame(uint8_t value)
{
  if (Hooks().do_frame)
    Hooks().do_frame(value);
}

int HardcoreModeActive()
{
  return Hooks().hardcore_mode_active ? Hooks().hardcore_mode_active() : 0;
}

void DisableHardcoreMode(int value)
{
  if (Hooks().disable_hardcore_mode)
    Hooks().disable_hardcore_mode(value);
}

} // namespace Achievements::RAIntegrationHooks

namespace Achievements::RAIntegration {

const std::function<void()> RACallbackCausePause = [] {
  if (VMManager::IsVMLive())
    VMManager::ChangeVMState(VMRunState::Paused);
};

const std::function<void()> RACallbackCauseUnpause = [] {
  if (VMManager::IsVMLive())
    VMManager::ChangeVMState(VMRunState::Running);
};

} // namespace Achievements::RAIntegration
