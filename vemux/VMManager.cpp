#include "vemux/VMManager.h"

#include <atomic>

namespace {

// Changed on the machine's own thread and read from hotkey handlers and the host services.
std::atomic<VMState> s_state{VMState::None};

} // namespace

VMState VMManager::GetState()
{
  return s_state.load(std::memory_order_acquire);
}

void VMManager::ChangeVMState(VMState state)
{
  s_state.store(state, std::memory_order_release);
}

bool VMManager::IsVMLive()
{
  const VMState state = GetState();
  return state == VMState::Running || state == VMState::Paused || state == VMState::Resetting;
}
