// The VU units' link installer.
#pragma once

// Installs the EE's links to the DMA controller, the GIF, the VIFs and both VU units, whose
// register files the EE memory reset clears, and the VIFs' links to the units.
void vuInstallUnits();
