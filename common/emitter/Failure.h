#pragma once

// Programming errors of the emitter's callers: reported as a failed assertion, after which the
// program stops even when the report is ignored, since going on would write wrong machine code.
namespace x86Emitter {

[[noreturn]] void StopEmitting(const char* file, int line, const char* function, const char* message);

} // namespace x86Emitter

#define VEMUX_EMITTER_STOP(message) ::x86Emitter::StopEmitting(__FILE__, __LINE__, __func__, message)
