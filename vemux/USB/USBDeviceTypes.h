#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The registry of USB device types, by number and by the name under which a port's device is
// stored. It is created on first use and filled by the USB devices as they register.
namespace USB {

// "USB1" or "USB2".
std::string ConfigSectionName(uint32_t port);
// "None" for -1 and for a number no device has.
const char* DeviceTypeName(int32_t type);
// Exact, case-sensitive match; -1 when no device has the name.
int32_t DeviceTypeFromName(std::string_view name);
// Adds a device type and returns its number, the count of those registered before it. A name
// already registered keeps its number.
int32_t RegisterDeviceType(std::string_view name);

} // namespace USB
