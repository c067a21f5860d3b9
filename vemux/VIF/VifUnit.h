// Helpers the command processor's files share: the unit's channel, its event, the VU and GIF
// tests, and the stall and pending-program steps.
#pragma once

#include "vemux/DMA/DmaChannel.h"
#include "vemux/VIF/VifState.h"

#include <cstdint>

namespace VifUnit {

inline constexpr uint32_t kChcrStr = 1u << 8;

inline EeDmaChannelRegs& Channel(uint32_t unit)
{
  return eeDmaChannel(kVifChannelBase[unit]);
}
inline bool ChannelRunning(uint32_t unit)
{
  return (Channel(unit).CHCR & kChcrStr) != 0;
}

// The code loop stops after the current command; only a unit fed by its DMA channel stalls.
inline void Stall(uint32_t unit, int32_t reason)
{
  VifUnitState& s = vifStates[unit];
  s.stallEnabled = ChannelRunning(unit);
  s.stallReason = reason;
}

// The command ends: the next word is a VIFcode.
inline void EndCommand(uint32_t unit)
{
  vifStates[unit].cmd = 0;
  vifStates[unit].stage = 0;
}

// The DMA event that feeds the unit: 0 for VIF0; 10 for VIF1 in MFIFO mode, else 1.
int32_t ChannelEvent(uint32_t unit);
// Marks that event DMA-stalled before a handler returns 0.
void MarkEventStalled(uint32_t unit);
// The unit's VU is running (or, for `busy`, running or stopped by a T bit).
bool VuRunning(uint32_t unit);
bool VuBusy(uint32_t unit);
// GIF paths 1 and 2 have nothing left to send.
bool Paths12Done();
bool Vu1ThreadInUse();
// Starts a pending program, runs the VU wait test, and starts a pending program again.
void SyncWithVu(uint32_t unit);
// Raises an I bit taken: VIFn_STAT.INT (unless ER1 is set and `er1Masks`), VIS unless the command
// was MARK, and the unit's INTC line.
void RaiseInterrupt(uint32_t unit, bool er1Masks);
// PATH2 has ended its packet while it was the active path: the GIF is free again (APATH and OPH
// cleared, and VIF1_STAT.VGW when `clearVgw`), and PATH1 or PATH3 run when they hold data.
void HandBackPath2(bool clearVgw);

} // namespace VifUnit
