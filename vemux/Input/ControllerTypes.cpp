#include "vemux/Input/ControllerTypes.h"

#include "common/SettingDescriptor.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

#include <iterator>
#include <span>

namespace Pad {

namespace {

using BindType = InputBindingInfo::Type;
using Generic = GenericInputBinding;

// The DualShock 2's inputs: its sixteen buttons as the button mask names them, the two sticks'
// directions, the analog and pressure-modifier buttons, and its two motors.
constexpr InputBindingInfo kDualShock2Bindings[] = {
  {"Up", "D-Pad Up", nullptr, BindType::Button, Generic::DPadUp},
  {"Right", "D-Pad Right", nullptr, BindType::Button, Generic::DPadRight},
  {"Down", "D-Pad Down", nullptr, BindType::Button, Generic::DPadDown},
  {"Left", "D-Pad Left", nullptr, BindType::Button, Generic::DPadLeft},
  {"Triangle", "Triangle", nullptr, BindType::Button, Generic::Triangle},
  {"Circle", "Circle", nullptr, BindType::Button, Generic::Circle},
  {"Cross", "Cross", nullptr, BindType::Button, Generic::Cross},
  {"Square", "Square", nullptr, BindType::Button, Generic::Square},
  {"Select", "Select", nullptr, BindType::Button, Generic::Select},
  {"Start", "Start", nullptr, BindType::Button, Generic::Start},
  {"L1", "L1 (Left Bumper)", nullptr, BindType::Button, Generic::L1},
  {"L2", "L2 (Left Trigger)", nullptr, BindType::HalfAxis, Generic::L2},
  {"R1", "R1 (Right Bumper)", nullptr, BindType::Button, Generic::R1},
  {"R2", "R2 (Right Trigger)", nullptr, BindType::HalfAxis, Generic::R2},
  {"L3", "L3 (Left Stick Button)", nullptr, BindType::Button, Generic::L3},
  {"R3", "R3 (Right Stick Button)", nullptr, BindType::Button, Generic::R3},
  {"Analog", "Analog Toggle", nullptr, BindType::Button, Generic::System},
  {"Pressure", "Apply Pressure", nullptr, BindType::Button, Generic::Unknown},
  {"LUp", "Left Stick Up", nullptr, BindType::HalfAxis, Generic::LeftStickUp},
  {"LRight", "Left Stick Right", nullptr, BindType::HalfAxis, Generic::LeftStickRight},
  {"LDown", "Left Stick Down", nullptr, BindType::HalfAxis, Generic::LeftStickDown},
  {"LLeft", "Left Stick Left", nullptr, BindType::HalfAxis, Generic::LeftStickLeft},
  {"RUp", "Right Stick Up", nullptr, BindType::HalfAxis, Generic::RightStickUp},
  {"RRight", "Right Stick Right", nullptr, BindType::HalfAxis, Generic::RightStickRight},
  {"RDown", "Right Stick Down", nullptr, BindType::HalfAxis, Generic::RightStickDown},
  {"RLeft", "Right Stick Left", nullptr, BindType::HalfAxis, Generic::RightStickLeft},
  {"LargeMotor", "Large (Low Frequency) Motor", nullptr, BindType::Motor, Generic::LargeMotor},
  {"SmallMotor", "Small (High Frequency) Motor", nullptr, BindType::Motor, Generic::SmallMotor},
};

constexpr SettingDescriptor kDualShock2Settings[] = {
  {SettingDescriptor::Type::Float, "Deadzone", "Analog Deadzone",
   "Sets the analog stick deadzone, i.e. the fraction of the stick movement which will be ignored.", "0.00",
   "0.00", "1.00", "0.01", "%.0f%%", nullptr, nullptr, 100.0f},
  {SettingDescriptor::Type::Float, "AxisScale", "Analog Sensitivity",
   "Sets the analog stick axis scaling factor.", "1.33", "0.01", "2.00", "0.01", "%.0f%%", nullptr, nullptr,
   100.0f},
  {SettingDescriptor::Type::Float, "LargeMotorScale", "Large Motor Vibration Scale",
   "Increases or decreases the intensity of low frequency vibration sent by the game.", "1.00", "0.00", "2.00",
   "0.01", "%.0f%%", nullptr, nullptr, 100.0f},
  {SettingDescriptor::Type::Float, "SmallMotorScale", "Small Motor Vibration Scale",
   "Increases or decreases the intensity of high frequency vibration sent by the game.", "1.00", "0.00", "2.00",
   "0.01", "%.0f%%", nullptr, nullptr, 100.0f},
  {SettingDescriptor::Type::Float, "ButtonDeadzone", "Button/Trigger Deadzone",
   "Sets the deadzone for activating buttons/triggers, i.e. the fraction of the trigger which will be ignored.",
   "0.00", "0.00", "1.00", "0.01", "%.0f%%", nullptr, nullptr, 100.0f},
  {SettingDescriptor::Type::Float, "PressureModifier", "Modifier Pressure",
   "Sets the pressure when the modifier button is held.", "0.50", "0.01", "1.00", "0.01", "%.0f%%", nullptr,
   nullptr, 100.0f},
};

// Only the DualShock 2 has a binding description until the other pads are built.
constexpr ControllerTypeInfo kControllerTypes[] = {
  {0, "None", "Not Connected"},
  {1, "DualShock2", "DualShock 2", kDualShock2Bindings, static_cast<uint32_t>(std::size(kDualShock2Bindings)),
   kDualShock2Settings, static_cast<uint32_t>(std::size(kDualShock2Settings))},
  {2, "Guitar", "Guitar"},
  {3, "Jogcon", "Jogcon"},
  {4, "NeGcon", "NeGcon"},
  {5, "Popn", "Pop'n Music"},
};

} // namespace

std::span<const ControllerTypeInfo> ControllerTypes()
{
  return kControllerTypes;
}

std::string ConfigSectionName(uint32_t pad)
{
  return fmt::format("Pad{}", pad + 1);
}

const ControllerTypeInfo* InfoForType(uint32_t type)
{
  for (const ControllerTypeInfo& info : kControllerTypes)
  {
    if (info.type == type)
      return &info;
  }
  return nullptr;
}

const ControllerTypeInfo* InfoForName(std::string_view name)
{
  for (const ControllerTypeInfo& info : kControllerTypes)
  {
    if (name == info.name)
      return &info;
  }
  return nullptr;
}

const ControllerTypeInfo* ControllerInfoFromSettings(const SettingsInterface& si, const char* section, uint32_t pad)
{
  std::string name;
  if (!si.ReadStringValue(section, "Type", &name))
    name = pad == 0 ? "DualShock2" : "None";
  return InfoForName(name);
}

} // namespace Pad
