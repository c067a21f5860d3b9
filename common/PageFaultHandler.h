#pragma once

#include <cstdint>

// The process's handler of host memory-access faults (SIGSEGV). The owner answers whether it
// dealt with the fault, in which case the thread resumes at the context's instruction address
// (the faulting instruction, unless the owner moved it); faults it does not own go to the handler
// that was installed before, or end the process as they would have without it.
//
// The owner runs inside the signal handler on the faulting thread, so it only looks at its own
// tables there. Work that may allocate, lock or generate code goes into `deferred`: the thread
// leaves the signal handler, runs it as an ordinary call with every register of the interrupted
// code kept (and readable and writable through the context), then resumes where it says.
namespace PageFaultHandler {

struct Context
{
  void* fault_address;
  bool is_write;
  // The faulting instruction's address, and where the thread resumes.
  uintptr_t instruction;
  // Set by the owner to finish the fault outside the signal handler.
  void (*deferred)(Context& context);
  // While the deferred work runs: the interrupted code's general registers by x86 number (RSP
  // as it was at the fault; writes to it are ignored) and its sixteen XMM registers.
  uint64_t* gpr;
  uint8_t (*xmm)[16];
};

using Owner = bool (*)(Context& context);

// Installs the handler once; later calls only replace the owner. False when the system refuses.
bool Install(Owner owner);

} // namespace PageFaultHandler
