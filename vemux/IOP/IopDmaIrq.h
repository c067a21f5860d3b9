// The DMA interrupt through ICR (channels 0-6) and ICR2 (channels 7-13, by index ch - 7): a
// finished channel sets its flag when enabled and raises line 3; 33 re-evaluates the master flag.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>

VEMUX_JIT_CALL void iopRaiseDmaIcrIrq(uint32_t channel);
VEMUX_JIT_CALL void iopRaiseDmaIcr2Irq(uint32_t index);
