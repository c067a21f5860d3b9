// The EE's coprocessor 2: the COP2 dispatch by the rs field with the transfers between EE and VU0
// registers, the BC2 branches and the macro operations; LQC2 and SQC2; and the EE's links into
// the VU units.
#pragma once

#include "vemux/VU/VuTables.h"

extern const VuOps<32> cop2Table;
extern const VuOps<32> cop2BC2Table;

void cop2LQC2();
void cop2SQC2();

// Installs the EE's links to the DMA controller, the GIF, the VIFs and both VU units, whose
// register files the EE memory reset clears, and the VIFs' links to the units.
void vuInstallUnits();
