#pragma once

#include "vemux/Input/InputBindingTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SettingsInterface;
struct SettingDescriptor;

// The registry of USB device types, by number and by the name under which a port's device is
// stored. It is created on first use and filled by the USB devices as they register.
namespace USB {

// What a device type tells the settings pages: its name shown, its subtypes, and for a subtype
// its bindings and settings (static tables of the device).
struct DeviceTypeRecord
{
  std::string name;
  std::string display_name;
  std::vector<std::string> subtypes;
  std::span<const InputBindingInfo> (*bindings)(uint32_t subtype) = nullptr;
  std::span<const SettingDescriptor> (*settings)(uint32_t subtype) = nullptr;
};

// "USB1" or "USB2".
std::string ConfigSectionName(uint32_t port);
// "None" for -1 and for a number no device has.
const char* DeviceTypeName(int32_t type);
// Exact, case-sensitive match; -1 when no device has the name.
int32_t DeviceTypeFromName(std::string_view name);
// Adds a device type and returns its number, the count of those registered before it. A name
// already registered keeps its number (and its record).
int32_t RegisterDeviceType(std::string_view name);
int32_t RegisterDeviceType(DeviceTypeRecord record);

// ("None", "Not Connected") first, then every registered type in registry order.
std::vector<std::pair<std::string, std::string>> ListDeviceTypes();
// "Not Connected" for a name no registered type has.
std::string DeviceTypeDisplayName(std::string_view name);
// Subtype names of a registered type; empty for an unregistered name.
std::vector<std::string> DeviceSubtypes(std::string_view name);
// The subtype name at the index; empty outside the list; "Unknown" for an unregistered type.
std::string SubtypeDisplayName(std::string_view name, uint32_t subtype);
// Empty for an unregistered type.
std::vector<InputBindingInfo> DeviceBindingsFor(std::string_view name, uint32_t subtype);
std::vector<SettingDescriptor> DeviceSettingsFor(std::string_view name, uint32_t subtype);
// "{type}_{binding or setting}".
std::string BindingKeyName(std::string_view type, std::string_view name);

// The port's "Type" ("None" when absent) and the type's "{type}_subtype" (0 when absent).
std::string ConfiguredDeviceTypeName(const SettingsInterface& si, uint32_t port);
void SetConfiguredDeviceType(SettingsInterface& si, uint32_t port, std::string_view type);
uint32_t ConfiguredSubtype(const SettingsInterface& si, uint32_t port, std::string_view type);
void SetConfiguredSubtype(SettingsInterface& si, uint32_t port, std::string_view type, uint32_t subtype);
// Deletes the binding keys of the port's configured type and subtype.
void ClearPortBindings(SettingsInterface& si, uint32_t port);
// For both ports copies "Type", the type's subtype, and its binding and setting keys from `src`,
// deleting in `dest` what `src` lacks.
void CopyPortSettings(SettingsInterface& dest, const SettingsInterface& src, bool copy_config, bool copy_bindings);

} // namespace USB
