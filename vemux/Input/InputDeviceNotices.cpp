#include "vemux/Input/InputDeviceNotices.h"

#include "vemux/Input/ControllerTypes.h"

#include "common/SettingsInterface.h"

#include <mutex>
#include <string>
#include <utility>

namespace {

std::mutex s_mutex;
std::function<void(std::string_view)> s_listener;

// Whether one part of a binding text ("SDL-0/A", " SDL-0/B ") names an input of the device.
bool PartNamesDevice(std::string_view part, std::string_view device)
{
  while (!part.empty() && part.front() == ' ')
    part.remove_prefix(1);
  return part.size() > device.size() && part.starts_with(device) && part[device.size()] == '/';
}

} // namespace

void InputManager::SetDeviceRemovedListener(std::function<void(std::string_view device)> listener)
{
  std::lock_guard lock(s_mutex);
  s_listener = std::move(listener);
}

void InputManager::OnDeviceRemoved(std::string_view device)
{
  std::function<void(std::string_view)> listener;
  {
    std::lock_guard lock(s_mutex);
    listener = s_listener;
  }
  if (listener)
    listener(device);
}

bool InputManager::DeviceHasPadBindings(const SettingsInterface& si, std::string_view device)
{
  // "Pad1" to "Pad8".
  constexpr uint32_t kPorts = 8;
  for (uint32_t pad = 0; pad < kPorts; pad++)
  {
    for (const auto& [key, value] : si.ReadKeyValueList(Pad::ConfigSectionName(pad).c_str()))
    {
      // A chord's inputs are joined with "&".
      std::string_view rest = value;
      for (size_t amp = rest.find('&');; amp = rest.find('&'))
      {
        if (PartNamesDevice(rest.substr(0, amp), device))
          return true;
        if (amp == std::string_view::npos)
          break;
        rest.remove_prefix(amp + 1);
      }
    }
  }
  return false;
}
