// Compiled (never linked) by host-function-type-check.sh: the call helpers take functions of the
// Windows x64 convention and refuse those of the program's own.
#include "common/emitter/Calls.h"

#include <cstdint>

uint64_t VEMUX_JIT_CALL WindowsConvention(uint64_t first, uint64_t second);
uint64_t HostConvention(uint64_t first, uint64_t second);

void EmitCalls()
{
  x86Emitter::EmitCallRegArgs64(WindowsConvention, x86Emitter::RCX, x86Emitter::RDX);
#ifdef PASS_HOST_CONVENTION
  x86Emitter::EmitCallRegArgs64(HostConvention, x86Emitter::RCX, x86Emitter::RDX);
#endif
}
