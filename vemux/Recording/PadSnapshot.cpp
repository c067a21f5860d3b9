#include "vemux/Recording/PadSnapshot.h"

#include "common/TraceChannels.h"
#include "vemux/Input/PadBase.h"
#include "vemux/SIO/PadSlots.h"

#include <fmt/format.h>

namespace {

constexpr uint32_t kUp = 0, kRight = 1, kDown = 2, kLeft = 3, kTriangle = 4, kCircle = 5, kCross = 6, kSquare = 7,
                   kSelect = 8, kStart = 9, kL1 = 10, kL2 = 11, kR1 = 12, kR2 = 13, kL3 = 14, kR3 = 15;

// Pad input of each pressure-sensitive button, in snapshot order (Circle, Cross, Square, Triangle,
// Down, Left, Right, Up, L1, L2, R1, R2).
constexpr uint32_t kPressureInput[] = {kCircle, kCross, kSquare, kTriangle, kDown, kLeft,
                                       kRight,  kUp,    kL1,     kL2,       kR1,   kR2};
// Snapshot order of the pressures in a port record, bytes 6 to 17: Right, Left, Up, Down,
// Triangle, Circle, Cross, Square, L1, R1, L2, R2.
constexpr uint32_t kRecordPressureOrder[] = {6, 5, 7, 4, 3, 0, 1, 2, 8, 10, 9, 11};
// Logged pressure buttons with their labels, in log order.
constexpr std::pair<uint32_t, const char*> kLoggedPressures[] = {
  {2, "Square"}, {1, "Cross"}, {0, "Circle"}, {3, "Triangle"}, {6, "D-Right"}, {5, "D-Left"},
  {7, "D-Up"},   {4, "D-Down"}, {10, "R1"},   {8, "L1"},       {11, "R2"},     {9, "L2"},
};

bool IsPressed(const std::array<uint8_t, 2>& buttons, uint32_t input)
{
  const uint32_t mask = (static_cast<uint32_t>(buttons[0]) << 8) | buttons[1];
  return ((mask >> PadBase::ButtonBitOf(input)) & 1) == 0;
}

} // namespace

PadSnapshot::PadSnapshot(uint32_t port, uint32_t slot, std::nullptr_t)
  : m_pad_index(PortSlotToPadIndex(port, slot)), m_port(port), m_slot(slot)
{
}

PadSnapshot::PadSnapshot(uint32_t port, uint32_t slot) : PadSnapshot(port, slot, nullptr)
{
  const PadBase* pad = Pad::PadAt(m_pad_index);
  if (!pad)
    return;
  const uint32_t mask = pad->ButtonBits() & 0xFFFF;
  m_buttons = {static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask)};
  m_left = pad->RawLeftAnalog();
  m_right = pad->RawRightAnalog();
  for (uint32_t i = 0; i < kPressureButtons; ++i)
    m_pressures[i].first = pad->RawInputValue(kPressureInput[i]);
  setPressedFlags();
}

PadSnapshot::PadSnapshot(uint32_t port, uint32_t slot, const Record& record) : PadSnapshot(port, slot, nullptr)
{
  m_buttons = {record[0], record[1]};
  m_right = {record[3], record[2]};
  m_left = {record[5], record[4]};
  for (uint32_t i = 0; i < kPressureButtons; ++i)
    m_pressures[kRecordPressureOrder[i]].first = record[6 + i];
  setPressedFlags();
}

void PadSnapshot::setPressedFlags()
{
  for (uint32_t i = 0; i < kPressureButtons; ++i)
    m_pressures[i].second = IsPressed(m_buttons, kPressureInput[i]);
  m_start = IsPressed(m_buttons, kStart);
  m_select = IsPressed(m_buttons, kSelect);
  m_l3 = IsPressed(m_buttons, kL3);
  m_r3 = IsPressed(m_buttons, kR3);
}

void PadSnapshot::applyToPad() const
{
  PadBase* pad = Pad::PadAt(m_pad_index);
  if (!pad)
    return;
  pad->SetRawAnalogs(m_left, m_right);
  pad->SetRawPressureButton(kRight, m_pressures[Right]);
  pad->SetRawPressureButton(kLeft, m_pressures[Left]);
  pad->SetRawPressureButton(kUp, m_pressures[Up]);
  pad->SetRawPressureButton(kDown, m_pressures[Down]);
  pad->SetInputValue(kStart, m_start ? 1.0f : 0.0f);
  pad->SetInputValue(kSelect, m_select ? 1.0f : 0.0f);
  pad->SetInputValue(kR3, m_r3 ? 1.0f : 0.0f);
  pad->SetInputValue(kL3, m_l3 ? 1.0f : 0.0f);
  pad->SetRawPressureButton(kSquare, m_pressures[Square]);
  pad->SetRawPressureButton(kCross, m_pressures[Cross]);
  pad->SetRawPressureButton(kCircle, m_pressures[Circle]);
  pad->SetRawPressureButton(kTriangle, m_pressures[Triangle]);
  pad->SetRawPressureButton(kR1, m_pressures[R1]);
  pad->SetRawPressureButton(kL1, m_pressures[L1]);
  pad->SetRawPressureButton(kR2, m_pressures[R2]);
  pad->SetRawPressureButton(kL2, m_pressures[L2]);
}

PadSnapshot::Record PadSnapshot::toRecord() const
{
  Record record{};
  record[0] = m_buttons[0];
  record[1] = m_buttons[1];
  record[2] = m_right.second;
  record[3] = m_right.first;
  record[4] = m_left.second;
  record[5] = m_left.first;
  for (uint32_t i = 0; i < kPressureButtons; ++i)
    record[6 + i] = m_pressures[kRecordPressureOrder[i]].first;
  return record;
}

std::string PadSnapshot::logText() const
{
  std::string buttons;
  for (const auto& [index, label] : kLoggedPressures)
  {
    if (m_pressures[index].second)
      buttons += fmt::format(" {}:{}", label, m_pressures[index].first);
  }
  const std::pair<bool, const char*> plain[] = {{m_start, "Start"}, {m_select, "Select"}, {m_r3, "R3"}, {m_l3, "L3"}};
  for (const auto& [pressed, label] : plain)
  {
    if (pressed)
      buttons += fmt::format(" {}", label);
  }
  const std::string sticks =
    fmt::format("Left: [{}, {}] | Right: [{}, {}]", m_left.second, m_left.first, m_right.second, m_right.first);
  return fmt::format("[PAD {}:{}]\n\t[Buttons]: {}\n\t[Analogs]: {}\n", m_port, m_slot, buttons, sticks);
}

void PadSnapshot::logToConsole() const
{
  if (g_ConsoleChannels.controller_info.enabled)
    g_ConsoleChannels.controller_info.AppendText(logText());
}
