#pragma once

// The process's handler of host memory-access faults (SIGSEGV). The owner answers whether it
// dealt with the fault, in which case the faulting instruction runs again; faults it does not own
// go to the handler that was installed before, or end the process as they would have without it.
// The owner runs inside the signal handler on the faulting thread.
namespace PageFaultHandler {

using Owner = bool (*)(void* fault_address, bool is_write);

// Installs the handler once; later calls only replace the owner. False when the system refuses.
bool Install(Owner owner);

} // namespace PageFaultHandler
