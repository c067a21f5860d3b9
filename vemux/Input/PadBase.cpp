#include "vemux/Input/PadBase.h"

#include <algorithm>
#include <cmath>

namespace {

// Mask bit of each input, by binding order.
constexpr uint8_t kButtonBit[PadBase::kInputCount] = {
  12, 13, 14, 15, // Up, Right, Down, Left
  4, 5, 6, 7,     // Triangle, Circle, Cross, Square
  8, 11,          // Select, Start
  2, 0, 3, 1,     // L1, L2, R1, R2
  9, 10,          // L3, R3
};

std::array<PadBase, Pad::kPadCount> s_pads;

} // namespace

uint32_t PadBase::ButtonBitOf(uint32_t index)
{
  return index < kInputCount ? kButtonBit[index] : 0;
}

uint8_t PadBase::RawInputValue(uint32_t index) const
{
  return index < kInputCount ? m_raw[index] : 0;
}

void PadBase::SetRawAnalogs(std::pair<uint8_t, uint8_t> left, std::pair<uint8_t, uint8_t> right)
{
  m_left = left;
  m_right = right;
}

void PadBase::SetPressed(uint32_t index, bool pressed)
{
  const uint32_t bit = 1u << kButtonBit[index];
  m_button_bits = pressed ? (m_button_bits & ~bit) : (m_button_bits | bit);
}

void PadBase::SetRawPressureButton(uint32_t index, std::pair<uint8_t, bool> pressure)
{
  if (index >= kInputCount)
    return;
  m_raw[index] = pressure.first;
  SetPressed(index, pressure.second);
}

void PadBase::SetInputValue(uint32_t index, float value)
{
  if (index >= kInputCount)
    return;
  const float clamped = std::clamp(value, 0.0f, 1.0f);
  m_raw[index] = static_cast<uint8_t>(std::lround(std::clamp(clamped * m_pressure_modifier, 0.0f, 1.0f) * 255.0f));
  SetPressed(index, clamped > m_button_deadzone);
}

PadBase* Pad::PadAt(uint32_t index)
{
  return index < kPadCount ? &s_pads[index] : nullptr;
}

void Pad::ResetPads()
{
  s_pads.fill(PadBase());
}
