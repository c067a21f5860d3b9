// The units' saved pipeline states in the core-state freeze.
#include "common/Logger.h"
#include "vemux/State/SaveState.h"
#include "vemux/VU/VuThread.h"
#include "vemux/x86/microVU/MicroVu.h"

bool mVUIsValidPipelineState(const MvuPipelineState& state)
{
  if (state.exactMatch > 7 || (state.flagInfo & 3) || state.blockKind > 2 || state.viBackupReg > 15 ||
      state.reserved != 0)
    return false;
  if (state.qLatency > MvuLatencyLimit::Q || state.pLatency > MvuLatencyLimit::P ||
      state.rLatency > MvuLatencyLimit::R || state.kickLatency > MvuLatencyLimit::Kick || state.viLatency[0] != 0)
    return false;
  for (uint8_t latency : state.viLatency)
  {
    if (latency > MvuLatencyLimit::Vi)
      return false;
  }
  for (const auto& lanes : state.vfLatency)
  {
    for (uint8_t pair : lanes)
    {
      if ((pair & 15) > MvuLatencyLimit::VfLane || (pair >> 4) > MvuLatencyLimit::VfLane)
        return false;
    }
  }
  return true;
}

bool mVUFreezeSavedStates(SaveStateBase& state)
{
  if (state.IsWriting())
  {
    mtvuThread.WaitUntilIdle();
    state.Transfer(mvuUnit0.savedState);
    state.Transfer(mvuUnit1.savedState);
    return !state.HasError();
  }
  MvuPipelineState loaded[2];
  state.Transfer(loaded[0]);
  state.Transfer(loaded[1]);
  if (state.HasError())
    return false;
  for (int unit = 0; unit < 2; unit++)
  {
    if (!mVUIsValidPipelineState(loaded[unit]))
    {
      LogError("microVU%d: the saved pipeline state is out of range; state refused", unit);
      state.MarkError();
      return false;
    }
  }
  mvuUnit0.savedState = loaded[0];
  mvuUnit1.savedState = loaded[1];
  return true;
}
