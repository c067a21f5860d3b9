// What the VM manager's life-cycle files share among themselves.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

class SaveStateBase;

namespace VMManager::Internal {

// A message of the "VMManager" translation context.
std::string Tr(std::string_view message);
// The VM information lock over the disc details; recursive, as shutdown holds it while clearing
// them.
std::recursive_mutex& InfoMutex();
// The game database's memory-card filter of the serial, else the serial itself. The caller holds
// the information lock when it needs one.
std::string MemcardFilter(const std::string& serial);
// Takes the accumulated running time and adds it to the serial's play time; nothing without a
// serial.
void BookPlayTime(const std::string& serial);
// The running-executable block of a save state: CRC, path length, path, entry-reached.
bool FreezeRunningElf(SaveStateBase& state);
// Whether the GS thread was open before the boot; shutdown then keeps it open.
bool GSOpenBeforeBoot();
// Puts back the CPU thread's floating-point control register the boot found.
void RestoreCallerFPControl();
// The machine reset of boot and reset: page protection, extended RAM, the providers' caches,
// the interrupt controller page, memory and registers.
void ResetMachineState();
// Initialises the rich-presence kit and publishes the presence, or clears it and shuts the kit
// down; nothing when it is already so. A kit that cannot initialise is logged and left off.
void SetRichPresenceEnabled(bool enabled);
// Back to no running executable, no host ELF, no disc identity; tells the UI and achievements.
void ForgetGame();

} // namespace VMManager::Internal
