// The timing model of one unit's pipelines: the stalls an instruction half takes for operands
// still in flight, the retirement of finished entries into Q, P, the flag registers and the IALU
// ring, and the drain at program end. All of it advances only the unit's `cycle`.
#pragma once

struct VuRegUse;
struct VuRegisters;

// Waits until no FMAC entry in flight writes a lane that the record's VF sources read.
void vuStallForFmacReads(VuRegisters& regs, const VuRegUse& use);
// The lower half's wait by its pipe: FMAC reads, then the divide or the EFU result in progress;
// a branch waits for the IALU entries that write what it reads.
void vuStallLower(VuRegisters& regs, const VuRegUse& use);
// Retires every entry that has completed by `cycle`.
void vuAdvancePipelines(VuRegisters& regs);
// Completes everything in flight at once, moving `cycle` to the latest completion.
void vuFlushPipelines(VuRegisters& regs);
