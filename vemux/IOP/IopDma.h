// The IOP DMA channels whose transfers are not a device's own: SPU2 cores 0 and 1, the
// ordering-table clear, DEV9, the SIF hand-off and SIO2, with their completions. A CHCR write
// starts a channel when its start bit and its DPCR/DPCR2 enable are set.
#pragma once

#include <cstdint>

// Copies `bytes` into IOP RAM from `madr` on; at the end of RAM the copy goes on at its start, as
// single words through the address mask do. Compiled code over the copy is dropped. For devices
// that fill RAM themselves.
void iopDmaCopyToRam(uint32_t madr, const void* source, uint32_t bytes);

// After a write of channel `channel`'s CHCR (3, 4, 6 and 7-12).
void iopDmaStart(uint32_t channel);

void iopSpu2Core0DmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopSpu2Core1DmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopOtClearDmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopDev9DmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopSif0DmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopSif1DmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopSio2InDmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr);
void iopSio2OutDmaStart(uint32_t madr, uint32_t bcr, uint32_t chcr);

// Called by the SPU2 and DEV9 when their transfers end; the SIO2 ones are events 4 and 5.
void iopSpu2Core0DmaDone();
void iopSpu2Core1DmaDone();
void iopDev9DmaDone();
void iopSio2InDmaDone();
void iopSio2OutDmaDone();
