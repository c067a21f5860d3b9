// The EE's coprocessor 2: the COP2 dispatch by the rs field with the transfers between EE and VU0
// registers, the BC2 branches and the macro operations; LQC2 and SQC2.
#pragma once

#include "vemux/VU/VuTables.h"

extern const VuOps<32> cop2Table;
extern const VuOps<32> cop2BC2Table;

void cop2LQC2();
void cop2SQC2();
// A running VU0 micro program is brought up to the EE's cycle, as the transfers do first.
void cop2CatchUpVu0();
