// Starting, finishing and force-stopping micro programs on both units, the run slices that keep
// them in step with the EE, and the FBRST resets.
#pragma once

#include <cstdint>

// A unit still running after this many of its cycles of a finish or start request is stopped.
inline constexpr uint32_t kVuForceStopCycles = 3000000;

// Starts VU0 at instruction index `start`, or at TPC when -1; a program still running is run to
// its end first.
void vu0ExecMicro(int32_t start);
// Runs a running VU0 program to its end and charges its time to the EE.
void vu0FinishMicroProgram();
// The same without cycle accounting.
void vu0RunToEnd();
// Lets VU0 catch up with the EE: exactly, or at least 16 cycles.
void vu0SyncToEe(bool exact);
// The EE waits for VU0 before a QMTC2 or CTC2 with the interlock bit.
void cop2Interlock();

// With VU1 on its own thread the start is queued to it, and the finish drains it when the EE
// needs VU1's results.
void vu1StartMicroProgram(int32_t start);
void vu1FinishMicroProgram(bool chargeEe);

// EE event 20: the time the EE reckons a program queued to the VU1 thread takes is over.
void vu1ThreadBusyEvent();

// The FBRST reset bits: the unit's run and stop state cleared, its VIF's wait ended.
void vu0ForceReset();
void vu1ForceReset();
