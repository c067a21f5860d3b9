// The accessor sets of the device windows that the EE memory map serves itself: the IOP memory
// window, the logged expansion-bay (DEV9) window, the VU micro and data memories, the sound, CDVD,
// DVE and IOP hardware windows, the zero window, the GS window, and the miss accessors that every
// width a window does not serve receives.
#pragma once

#include "vemux/EE/Vtlb.h"

// Every width raises a TLB miss.
VtlbAccessorSet eeAllMissSet();
// Reads give 0 (16 bits); every other width misses.
VtlbAccessorSet eeZeroWindowSet();
VtlbAccessorSet eeCdvdWindowSet();
VtlbAccessorSet eeDveWindowSet();
VtlbAccessorSet eeDev9WindowSet();
VtlbAccessorSet eeSpu2WindowSet();
VtlbAccessorSet eeIopWindowSet();
VtlbAccessorSet eeVu0MicroSet();
VtlbAccessorSet eeVu1MicroSet();
VtlbAccessorSet eeVu1DataSet();
// The IOP hardware window 0x1F800000 (page 0), and its register pages 1, 3 and 8.
VtlbAccessorSet eeIopHardwareSet(uint32_t page);
// The GS window 0x12000000: page 0 and page 1 have their own 64-bit (page 1 also 128-bit)
// writers; any other page number gives the set of the rest of the window.
VtlbAccessorSet eeGsWindowSet(uint32_t page);

// A device window at a width it does not serve: the guest takes a TLB-miss exception for the load
// or store with the physical address. The interpreter abandons the instruction, so a load leaves
// its register alone; for the recompiler a read yields 0.
template <typename T>
VEMUX_JIT_CALL T deviceWindowMissRead(uint32_t address);
template <typename T>
VEMUX_JIT_CALL void deviceWindowMissWrite(uint32_t address, VtlbWriteValue<T> value);
