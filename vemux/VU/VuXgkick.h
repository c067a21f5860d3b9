// VU1's XGKICK transfer: the GS data a kick points at goes to the GIF unit's PATH1 at two VU1
// cycles per quadword, in slices from the interpreter's pipeline advance.
#pragma once

#include <cstdint>

// Advances a running transfer by `cycles` VU1 cycles; with `flush`, sends everything left of the
// chain at once.
void vu1XgkickTransfer(int32_t cycles, bool flush);
