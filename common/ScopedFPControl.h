#pragma once

#include <xmmintrin.h>

// Runs a scope with the calling thread's SSE control and status register (MXCSR) at its default,
// 0x1F80: every exception masked, rounding to nearest, flush-to-zero and denormals-are-zero off.
// The caller's value comes back when the scope ends. An inactive scope touches nothing.
class ScopedDefaultFPControl
{
public:
  static constexpr unsigned kDefaultMxcsr = 0x1F80;

  explicit ScopedDefaultFPControl(bool active = true) : m_active(active), m_saved(active ? _mm_getcsr() : 0)
  {
    if (m_active)
      _mm_setcsr(kDefaultMxcsr);
  }
  ~ScopedDefaultFPControl()
  {
    if (m_active)
      _mm_setcsr(m_saved);
  }
  ScopedDefaultFPControl(const ScopedDefaultFPControl&) = delete;
  ScopedDefaultFPControl& operator=(const ScopedDefaultFPControl&) = delete;

private:
  bool m_active;
  unsigned m_saved;
};
