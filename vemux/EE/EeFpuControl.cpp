#include "vemux/EE/EeFpu.h"

#include "vemux/Config/Config.h"

#include <xmmintrin.h>

ScopedEeFpControl::ScopedEeFpControl() : m_saved(_mm_getcsr())
{
  _mm_setcsr(g_emulator_config.Cpu.FPUFPCR.bitmask);
}

ScopedEeFpControl::~ScopedEeFpControl()
{
  _mm_setcsr(m_saved);
}
