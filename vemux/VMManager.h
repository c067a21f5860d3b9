#pragma once

#include <cstdint>

enum class VMState : uint8_t
{
  None = 0,
  Starting = 1,
  Running = 2,
  Paused = 3,
  Resetting = 4,
  Stopping = 5,
};

namespace VMManager {

VMState GetState();
void ChangeVMState(VMState state);
bool IsVMLive();

} // namespace VMManager
