// VU1's XGKICK transfer: the GS data a kick points at goes to the GIF unit's PATH1 at two VU1
// cycles per quadword, in slices from the interpreter's pipeline advance.
#pragma once

#include <cstdint>

// Advances a running transfer by `cycles` VU1 cycles; with `flush`, sends everything left of the
// chain at once.
void vu1XgkickTransfer(int32_t cycles, bool flush);
// The chain's last packet is out (or there is nothing to send): the kick is over, VPU-STAT's kick
// bit clears and VIF1 waiting for the GIF goes on.
void vu1EndXgkick();
// Measures the packet at the kick's address into its bytes left, last-packet flag and bytes to the
// end of memory (sized as `recompiler` kicks); false, with the kick ended, when there is nothing to
// send.
bool vu1XgkickMeasureNext(bool recompiler, bool flush);
