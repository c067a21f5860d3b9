// Connects the DMA controller and the GIF to the EE: its register pages and FIFO port, the event
// handlers of the GIF channel, and the save-state sections.
#pragma once

void dmaInstallUnits();
