#include "vemux/USB/USBDeviceTypes.h"

#include <fmt/format.h>

#include <deque>
#include <mutex>

namespace USB {

namespace {

struct Registry
{
  std::mutex mutex;
  // A deque keeps every name where it is, so the texts handed out stay valid.
  std::deque<std::string> names;
};

Registry& DeviceTypes()
{
  static Registry registry;
  return registry;
}

int32_t FindLocked(const Registry& registry, std::string_view name)
{
  for (size_t i = 0; i < registry.names.size(); i++)
  {
    if (registry.names[i] == name)
      return static_cast<int32_t>(i);
  }
  return -1;
}

} // namespace

std::string ConfigSectionName(uint32_t port)
{
  return fmt::format("USB{}", port + 1);
}

const char* DeviceTypeName(int32_t type)
{
  Registry& registry = DeviceTypes();
  std::lock_guard lock(registry.mutex);
  if (type < 0 || static_cast<size_t>(type) >= registry.names.size())
    return "None";
  return registry.names[static_cast<size_t>(type)].c_str();
}

int32_t DeviceTypeFromName(std::string_view name)
{
  Registry& registry = DeviceTypes();
  std::lock_guard lock(registry.mutex);
  return FindLocked(registry, name);
}

int32_t RegisterDeviceType(std::string_view name)
{
  Registry& registry = DeviceTypes();
  std::lock_guard lock(registry.mutex);
  if (const int32_t existing = FindLocked(registry, name); existing >= 0)
    return existing;
  registry.names.emplace_back(name);
  return static_cast<int32_t>(registry.names.size() - 1);
}

} // namespace USB
