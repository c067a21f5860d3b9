#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Raw HID devices (/dev/hidraw*): which there are and what each one is.
namespace hidraw {

inline constexpr std::uint32_t kBusUsb = 0x03;
inline constexpr std::uint32_t kBusBluetooth = 0x05;

struct DeviceInfo {
  std::uint32_t bus = 0;
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::uint16_t usagePage = 0;  // of the top-level collection
  std::uint16_t usage = 0;
};

// The device nodes present, in number order.
std::vector<std::string> listDevices();
// Bus, vendor and product of an open device, and the top-level usage from its report descriptor.
bool describeDevice(int fd, DeviceInfo* info);
// The usage page and usage that introduce the first collection of a report descriptor.
bool topLevelUsage(const std::uint8_t* descriptor, std::size_t size, std::uint16_t* usagePage, std::uint16_t* usage);

}  // namespace hidraw
