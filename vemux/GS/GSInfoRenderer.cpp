#include "vemux/GS/GSInfo.h"

#include "vemux/GS/Renderers/DX11/D3D.h"

#include <atomic>

namespace {

constexpr uint8_t kNotChosen = 0xFF;

// Relaxed is enough: two threads asking at once may both choose, and both store the same answer.
std::atomic<uint8_t> s_preferred_hardware_renderer{kNotChosen};

} // namespace

uint8_t GSInfo::PreferredHardwareRenderer()
{
  uint8_t renderer = s_preferred_hardware_renderer.load(std::memory_order_relaxed);
  if (renderer == kNotChosen)
  {
    renderer = D3D::PickAutomaticRenderer();
    // An answer of "not chosen" is not kept, so the next call asks again.
    if (renderer != kNotChosen)
      s_preferred_hardware_renderer.store(renderer, std::memory_order_relaxed);
  }
  return renderer;
}
