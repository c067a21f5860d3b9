// EE GPRs carried in host registers from a block's end into the block it links to. A block end
// writes every GPR back as always, then jumps with the host registers still holding them; a block
// reading some of them loads them first on its ordinary way in, and a second way in just after
// those loads takes them from the jumps that bring them. Everything here belongs to the thread
// that compiles.
#pragma once

#include "vemux/x86/BlockIndex.h"

#include <cstdint>

// The GPRs whose whole values their host registers hold once the block end's write-back has run;
// taken just before that write-back, from the register cache.
CarriedRegs recCarriedAtExit();

// At a block end to `target` after the write-back: when the block there takes GPRs that `carried`
// holds in other host registers, moves them where it takes them (the flags are kept). Returns what
// the host registers hold after the moves.
CarriedRegs recArrangeCarried(uint32_t target, const CarriedRegs& carried);

// For the block at `start` (scanned, its usage records made, nothing emitted for it yet): the GPRs
// it reads before writing them that the jumps linked to it carry most, loaded into the host registers they come in. The code after
// the loads is the way in for jumps carrying them; empty when there is nothing to take.
CarriedRegs recEmitCarriedLoads(uint32_t start);

// The register cache holds the carried GPRs, clean, where they came in.
void recHoldCarried(const CarriedRegs& carried);
