// The USB host of the running VM: the OHCI controller with its two ports, opened and closed with
// the VM, reset with the EE hardware, and saved as the "USB.bin" entry of a save state. No USB
// device type is built, so whatever a port is configured with, nothing is connected to it.
#pragma once

#include <cstdint>

class StateWrapper;
struct VemuxConfig;

namespace USB {

// Creates the controller with its two ports; true when ready.
bool OpenHost();
// Destroys the controller; its registers read 0 until it is opened again.
void CloseHost();
void ApplySettings(const VemuxConfig& previous);
// The USB part of the EE hardware reset.
void ResetHost();

// By IOP address in the block at 0x1F801600.
uint32_t ReadOhciRegister(uint32_t address);
void WriteOhciRegister(uint32_t address, uint32_t value);
void AdvanceClock(uint32_t cycles);

// Marker "USB" and the controller. An empty read stream (a state written before the entry had
// anything in it) finds no marker: the controller loads as reset.
bool FreezeState(StateWrapper& sw);

} // namespace USB
