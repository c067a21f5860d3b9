#include "vemux/USB/USBDeviceTypes.h"

#include "vemux/Input/SettingsCopy.h"

#include "common/SettingDescriptor.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

#include <deque>
#include <mutex>
#include <optional>

namespace USB {

namespace {

struct Registry
{
  std::mutex mutex;
  // A deque keeps every record where it is, so the texts handed out stay valid.
  std::deque<DeviceTypeRecord> records;
};

Registry& DeviceTypes()
{
  static Registry registry;
  return registry;
}

int32_t FindLocked(const Registry& registry, std::string_view name)
{
  for (size_t i = 0; i < registry.records.size(); i++)
  {
    if (registry.records[i].name == name)
      return static_cast<int32_t>(i);
  }
  return -1;
}

// A copy of the record of the name, when registered.
std::optional<DeviceTypeRecord> Find(std::string_view name)
{
  Registry& registry = DeviceTypes();
  std::lock_guard lock(registry.mutex);
  const int32_t index = FindLocked(registry, name);
  if (index < 0)
    return std::nullopt;
  return registry.records[static_cast<size_t>(index)];
}

// A copy of one of the type's tables for the subtype; empty for an unregistered type.
template <typename T>
std::vector<T> TableOf(std::string_view name, uint32_t subtype,
                       std::span<const T> (*DeviceTypeRecord::*table)(uint32_t))
{
  const std::optional<DeviceTypeRecord> record = Find(name);
  if (!record || !((*record).*table))
    return {};
  const std::span<const T> rows = ((*record).*table)(subtype);
  return {rows.begin(), rows.end()};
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
  if (type < 0 || static_cast<size_t>(type) >= registry.records.size())
    return "None";
  return registry.records[static_cast<size_t>(type)].name.c_str();
}

int32_t DeviceTypeFromName(std::string_view name)
{
  Registry& registry = DeviceTypes();
  std::lock_guard lock(registry.mutex);
  return FindLocked(registry, name);
}

int32_t RegisterDeviceType(std::string_view name)
{
  DeviceTypeRecord record;
  record.name = name;
  record.display_name = name;
  return RegisterDeviceType(std::move(record));
}

int32_t RegisterDeviceType(DeviceTypeRecord record)
{
  Registry& registry = DeviceTypes();
  std::lock_guard lock(registry.mutex);
  if (const int32_t existing = FindLocked(registry, record.name); existing >= 0)
    return existing;
  registry.records.push_back(std::move(record));
  return static_cast<int32_t>(registry.records.size() - 1);
}

std::vector<std::pair<std::string, std::string>> ListDeviceTypes()
{
  std::vector<std::pair<std::string, std::string>> types = {{"None", "Not Connected"}};
  Registry& registry = DeviceTypes();
  std::lock_guard lock(registry.mutex);
  for (const DeviceTypeRecord& record : registry.records)
    types.emplace_back(record.name, record.display_name);
  return types;
}

std::string DeviceTypeDisplayName(std::string_view name)
{
  const std::optional<DeviceTypeRecord> record = Find(name);
  return record ? record->display_name : std::string("Not Connected");
}

std::vector<std::string> DeviceSubtypes(std::string_view name)
{
  const std::optional<DeviceTypeRecord> record = Find(name);
  return record ? record->subtypes : std::vector<std::string>();
}

std::string SubtypeDisplayName(std::string_view name, uint32_t subtype)
{
  const std::optional<DeviceTypeRecord> record = Find(name);
  if (!record)
    return "Unknown";
  return subtype < record->subtypes.size() ? record->subtypes[subtype] : std::string();
}

std::vector<InputBindingInfo> DeviceBindingsFor(std::string_view name, uint32_t subtype)
{
  return TableOf(name, subtype, &DeviceTypeRecord::bindings);
}

std::vector<SettingDescriptor> DeviceSettingsFor(std::string_view name, uint32_t subtype)
{
  return TableOf(name, subtype, &DeviceTypeRecord::settings);
}

std::string BindingKeyName(std::string_view type, std::string_view name)
{
  return fmt::format("{}_{}", type, name);
}

std::string ConfiguredDeviceTypeName(const SettingsInterface& si, uint32_t port)
{
  return si.ReadStringValue(ConfigSectionName(port).c_str(), "Type", "None");
}

void SetConfiguredDeviceType(SettingsInterface& si, uint32_t port, std::string_view type)
{
  si.SetStringValue(ConfigSectionName(port).c_str(), "Type", std::string(type).c_str());
}

uint32_t ConfiguredSubtype(const SettingsInterface& si, uint32_t port, std::string_view type)
{
  return si.ReadUIntValue(ConfigSectionName(port).c_str(), fmt::format("{}_subtype", type).c_str(), 0u);
}

void SetConfiguredSubtype(SettingsInterface& si, uint32_t port, std::string_view type, uint32_t subtype)
{
  si.SetUIntValue(ConfigSectionName(port).c_str(), fmt::format("{}_subtype", type).c_str(), subtype);
}

void ClearPortBindings(SettingsInterface& si, uint32_t port)
{
  const std::string section = ConfigSectionName(port);
  const std::string type = ConfiguredDeviceTypeName(si, port);
  for (const InputBindingInfo& binding : DeviceBindingsFor(type, ConfiguredSubtype(si, port, type)))
  {
    if (binding.name)
      si.DeleteValue(section.c_str(), BindingKeyName(type, binding.name).c_str());
  }
}

void CopyPortSettings(SettingsInterface& dest, const SettingsInterface& src, bool copy_config, bool copy_bindings)
{
  for (uint32_t port = 0; port < 2; port++)
  {
    const std::string section = ConfigSectionName(port);
    const std::string type = ConfiguredDeviceTypeName(src, port);
    const uint32_t subtype = ConfiguredSubtype(src, port, type);
    if (copy_config)
    {
      CopyStringSetting(dest, src, section.c_str(), "Type");
      CopyStringSetting(dest, src, section.c_str(), fmt::format("{}_subtype", type).c_str());
      for (const SettingDescriptor& setting : DeviceSettingsFor(type, subtype))
        setting.CopyValue(dest, src, section.c_str(), BindingKeyName(type, setting.name).c_str());
    }
    if (copy_bindings)
    {
      for (const InputBindingInfo& binding : DeviceBindingsFor(type, subtype))
      {
        if (binding.name)
          CopyStringSetting(dest, src, section.c_str(), BindingKeyName(type, binding.name).c_str());
      }
    }
  }
}

} // namespace USB
