// The steps the VIF channels' event handlers share.
#pragma once

#include "vemux/DMA/DmaChannel.h"

#include <cstdint>

struct EeDmaTag;

namespace VifDma {

inline constexpr uint32_t kChcrDir = 1u << 0;

// DMAC_CTRL's MFIFO drain (MFD) and stall-control source (STD) fields.
uint32_t Mfd();
uint32_t Std();
// VIFn_STAT.FQC from the channel's QWC, up to the unit's FIFO depth (8 or 16 quadwords).
void SetFifoCount(uint32_t unit);
void SetFifoCount(uint32_t unit, uint32_t quadwords);
// The start: normal or chain mode from CHCR and QWC, `normalMode` the dmaMode of a normal transfer.
void Start(uint32_t unit, bool chain, uint8_t normalMode);
// An I bit the command processor stalled on is raised now. True when the unit is stopped with work
// left: VPS shows the stop and `event` is marked DMA-stalled.
bool RaiseStalledInterrupt(uint32_t unit, int32_t event, bool er1Masks, bool stopStalls);
// VPS after a pass: idle without a command, waiting when the last block has been moved.
void UpdateVps(uint32_t unit);
// Hands the rest of the current block (MADR, QWC), from the word the unit stopped at, to the
// command processor. A block whose address does not translate is dropped with the open command.
void TransferBlock(uint32_t unit, bool read);
// The TTE words of `tag` (its upper 64 bits) to the command processor, from the word a stall left
// off at. True when the words did not all go in: the tag is read again later.
bool FeedTagWords(uint32_t unit, const EeDmaTag& tag);
// Reads the next chain tag at TADR (name `name` in a bus error) and feeds its TTE words. False
// when the event ends without rescheduling: the DMAC is disabled or the unit stopped (VSS).
bool ReadChainTag(uint32_t unit, const char* name);
// The chain steps of a tag just loaded (ID `id`, IRQ bit `irq`): `done` and the pending block.
void StepChain(uint32_t unit, uint32_t id, bool irq);
// Starts a queued micro program and raises the channel's DMAC interrupt: the channel has ended.
void EndChannel(uint32_t unit, int32_t event);
// Whether VIF1's open DIRECT or DIRECTHL must wait for GIF path 2.
bool Vif1WaitsForPath2();
// Channel 1 runs towards VIF1 (CHCR.DIR), not from it.
bool Vif1TowardsVif();

} // namespace VifDma
