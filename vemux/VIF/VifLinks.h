// What the VIFs reach of the vector units, which are built after them. The default answers as
// units that never run: VPU-STAT reads 0, program starts do nothing and VU1 has no thread of its
// own. The VU units install their own links.
#pragma once

#include <cstdint>

struct VifRegisters;
struct VifUnitState;

class VifVuLinks
{
public:
  virtual ~VifVuLinks();

  // VPU-STAT, the run state of both units.
  virtual uint32_t VpuStat();
  // Starts unit `unit`'s micro program at instruction index `start`, or at TPC when -1.
  virtual void StartMicroProgram(uint32_t unit, int32_t start);

  // Whether VIF1's unpacks, row and column writes and VU1 memory writes go to the VU1 thread.
  virtual bool Vu1ThreadInUse();
  // Hands the thread an UNPACK whose data is complete: VIF1's state and registers as they stand
  // after the setup, and the data with the bytes that may be read (`readable`, at most the data
  // and the 4 bytes after it). The thread runs vifUnpack on its copies.
  virtual void QueueVif1Unpack(const VifUnitState& state, const VifRegisters& regs, const uint8_t* data,
                               uint32_t readable);
  // VIF1's state as the VU1 thread holds it, once the thread has consumed every queued command.
  virtual const VifUnitState& Vif1ThreadState();
  // VIF1's whole row or column block after a write.
  virtual void QueueVif1RowWrite(const uint32_t* row);
  virtual void QueueVif1ColumnWrite(const uint32_t* col);

  // Lets unit `unit` run while it is running and behind the EE's cycle counter (the DMA channels'
  // VU waits).
  virtual void CatchUpVu(uint32_t unit);
  // Takes in the SIGNAL, FINISH and LABEL events the VU1 thread posted.
  virtual void ApplyVu1ThreadEvents();
};

namespace Vif {

// Null restores the default links.
void SetVuLinks(VifVuLinks* links);
VifVuLinks& VuLinks();

} // namespace Vif
