#pragma once

#include <cstdint>

// The process's handler of host memory-access faults (SIGSEGV). The owner answers whether it
// dealt with the fault, in which case the thread resumes at the context's instruction address
// (the faulting instruction, unless the owner moved it); faults it does not own go to the handler
// that was installed before, or end the process as they would have without it. The owner runs
// inside the signal handler on the faulting thread.
namespace PageFaultHandler {

struct Context
{
  void* fault_address;
  bool is_write;
  // The faulting instruction's address, and where the thread resumes.
  uintptr_t instruction;
};

using Owner = bool (*)(Context& context);

// Installs the handler once; later calls only replace the owner. False when the system refuses.
bool Install(Owner owner);

} // namespace PageFaultHandler
