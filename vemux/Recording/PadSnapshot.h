// The state of one controller at one frame: taken from an emulated pad or an 18-byte port record
// of a recording, applied to a pad, written as a record, and logged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

class PadSnapshot
{
public:
  static constexpr uint32_t kRecordSize = 18;
  using Record = std::array<uint8_t, kRecordSize>;

  // The current state of the pad at (port, slot).
  PadSnapshot(uint32_t port, uint32_t slot);
  // The state a port record describes.
  PadSnapshot(uint32_t port, uint32_t slot, const Record& record);

  uint32_t padIndex() const { return m_pad_index; }
  uint32_t port() const { return m_port; }
  uint32_t slot() const { return m_slot; }

  // Makes the pad report this state.
  void applyToPad() const;
  // The port record: buttons high byte first, right stick and left stick (horizontal, vertical),
  // then the twelve pressures.
  Record toRecord() const;
  // The three lines of the controller log, tabs and all.
  std::string logText() const;
  // Feeds logText to the "Controller Info" console channel when it is enabled.
  void logToConsole() const;

private:
  using Pressure = std::pair<uint8_t, bool>;
  // The pressure-sensitive buttons in snapshot order.
  enum PressureButton
  {
    Circle,
    Cross,
    Square,
    Triangle,
    Down,
    Left,
    Right,
    Up,
    L1,
    L2,
    R1,
    R2,
    kPressureButtons
  };

  // Fresh values with the pad's place.
  PadSnapshot(uint32_t port, uint32_t slot, std::nullptr_t);
  // The pressed flags from the button bytes.
  void setPressedFlags();

  uint32_t m_pad_index = 0;
  uint32_t m_port = 0;
  uint32_t m_slot = 0;
  // Vertical, then horizontal.
  std::pair<uint8_t, uint8_t> m_right{127, 127};
  std::pair<uint8_t, uint8_t> m_left{127, 127};
  std::array<uint8_t, 2> m_buttons{0xFF, 0xFF};
  std::array<Pressure, kPressureButtons> m_pressures{};
  bool m_start = false;
  bool m_select = false;
  bool m_l3 = false;
  bool m_r3 = false;
};
