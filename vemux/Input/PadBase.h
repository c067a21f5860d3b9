// The emulated pads' state as the machine reads it: the button mask, each input's raw value and
// both sticks' raw positions. Bound host controls and input recordings set it.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

// The DualShock 2 inputs in binding order.
enum class PadInput : uint32_t
{
  Up = 0,
  Right = 1,
  Down = 2,
  Left = 3,
  Triangle = 4,
  Circle = 5,
  Cross = 6,
  Square = 7,
  Select = 8,
  Start = 9,
  L1 = 10,
  L2 = 11,
  R1 = 12,
  R2 = 13,
  L3 = 14,
  R3 = 15,
};

class PadBase
{
public:
  static constexpr uint32_t kInputCount = 16;
  static constexpr uint8_t kStickRest = 127;

  // Bit 0 L2, 1 R2, 2 L1, 3 R1, 4 Triangle, 5 Circle, 6 Cross, 7 Square, 8 Select, 9 L3, 10 R3,
  // 11 Start, 12 Up, 13 Right, 14 Down, 15 Left; a 0 bit means pressed.
  uint32_t ButtonBits() const { return m_button_bits; }
  // 0-255, the pressure for pressure-sensitive buttons; 0 for an index past the inputs.
  uint8_t RawInputValue(uint32_t index) const;
  // Vertical byte first, horizontal second.
  std::pair<uint8_t, uint8_t> RawLeftAnalog() const { return m_left; }
  std::pair<uint8_t, uint8_t> RawRightAnalog() const { return m_right; }

  void SetRawAnalogs(std::pair<uint8_t, uint8_t> left, std::pair<uint8_t, uint8_t> right);
  // Sets the raw value to the pressure and presses the button when `pressure.second` is set.
  void SetRawPressureButton(uint32_t index, std::pair<uint8_t, bool> pressure);
  // As a bound host control reporting `value` (0 to 1): the value scaled by the pressure modifier
  // is the pressure, and a value above the deadzone presses the button.
  void SetInputValue(uint32_t index, float value);

  // The mask bit of an input of the binding order.
  static uint32_t ButtonBitOf(uint32_t index);

private:
  void SetPressed(uint32_t index, bool pressed);

  uint32_t m_button_bits = 0xFFFFFFFFu;
  std::array<uint8_t, kInputCount> m_raw{};
  std::pair<uint8_t, uint8_t> m_left{kStickRest, kStickRest};
  std::pair<uint8_t, uint8_t> m_right{kStickRest, kStickRest};
  // Until the input settings reach the pads: no deadzone, pressure at full scale.
  float m_button_deadzone = 0.0f;
  float m_pressure_modifier = 1.0f;
};

namespace Pad {

inline constexpr uint32_t kPadCount = 8;

// The pad of a unified pad index 0-7; null past 7.
PadBase* PadAt(uint32_t index);
// Every pad back to rest: nothing pressed, zero pressures, sticks centred.
void ResetPads();

} // namespace Pad
