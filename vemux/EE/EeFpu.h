// The EE FPU's status bits in FCR31, the operand clamp and result check its arithmetic shares
// with the recompiler, and the host floating-point control the EE thread runs under.
#pragma once

#include <cstdint>

namespace EeFpuFlags {
inline constexpr uint32_t kCondition = 0x00800000;
inline constexpr uint32_t kInvalid = 0x00020000;
inline constexpr uint32_t kDivideByZero = 0x00010000;
inline constexpr uint32_t kOverflow = 0x00008000;
inline constexpr uint32_t kUnderflow = 0x00004000;
inline constexpr uint32_t kStickyInvalid = 0x00000040;
inline constexpr uint32_t kStickyDivideByZero = 0x00000020;
inline constexpr uint32_t kStickyOverflow = 0x00000010;
inline constexpr uint32_t kStickyUnderflow = 0x00000008;
} // namespace EeFpuFlags

// Exponent 255 becomes the largest normal and exponent 0 a zero, each with its own sign.
uint32_t fpuClampOperand(uint32_t bits);
// An infinite result saturates with O and SO set; a denormal one flushes to zero with O cleared
// and U and SU set; otherwise O and U are cleared.
uint32_t fpuCheckResult(uint32_t bits);

// While alive, the calling thread's SSE control register holds the configured EE FPU control
// word; the caller's value comes back when it ends.
class ScopedEeFpControl
{
public:
  ScopedEeFpControl();
  ~ScopedEeFpControl();
  ScopedEeFpControl(const ScopedEeFpControl&) = delete;
  ScopedEeFpControl& operator=(const ScopedEeFpControl&) = delete;

private:
  unsigned m_saved;
};
