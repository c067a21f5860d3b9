#include "platform/hidraw/HidRaw.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>

namespace hidraw {

std::vector<std::string> listDevices()
{
  std::vector<std::pair<long, std::string>> found;
  if (DIR* dir = ::opendir("/dev")) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 6 && name.starts_with("hidraw"))
        found.emplace_back(std::strtol(name.c_str() + 6, nullptr, 10), "/dev/" + name);
    }
    ::closedir(dir);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& entry : found)
    paths.push_back(std::move(entry.second));
  return paths;
}

bool describeDevice(int fd, DeviceInfo* info)
{
  hidraw_devinfo raw{};
  if (::ioctl(fd, HIDIOCGRAWINFO, &raw) < 0)
    return false;
  int size = 0;
  if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0)
    return false;
  hidraw_report_descriptor descriptor{};
  descriptor.size = static_cast<std::uint32_t>(std::min(size, HID_MAX_DESCRIPTOR_SIZE));
  if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0)
    return false;
  info->bus = raw.bustype;
  info->vendor = static_cast<std::uint16_t>(raw.vendor);
  info->product = static_cast<std::uint16_t>(raw.product);
  return topLevelUsage(descriptor.value, descriptor.size, &info->usagePage, &info->usage);
}

bool topLevelUsage(const std::uint8_t* descriptor, std::size_t size, std::uint16_t* usagePage, std::uint16_t* usage)
{
  constexpr int kMain = 0, kGlobal = 1, kLocal = 2;
  constexpr int kUsagePageTag = 0, kUsageTag = 0, kCollectionTag = 0xA;
  std::uint32_t page = 0;
  std::uint32_t localUsage = 0;
  bool haveUsage = false;
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t prefix = descriptor[i];
    if (prefix == 0xFE) {  // a long item: its data size follows
      if (i + 1 >= size)
        return false;
      i += 3 + std::size_t(descriptor[i + 1]);
      continue;
    }
    const std::size_t bytes = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (i + 1 + bytes > size)
      return false;
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < bytes; ++k)
      value |= std::uint32_t(descriptor[i + 1 + k]) << (8 * k);
    const int type = prefix >> 2 & 3;
    const int tag = prefix >> 4;
    if (type == kGlobal && tag == kUsagePageTag) {
      page = value;
    } else if (type == kLocal && tag == kUsageTag) {
      localUsage = value;
      haveUsage = true;
      if (bytes == 4)  // an extended usage carries its own page
        page = value >> 16;
    } else if (type == kMain) {
      if (tag == kCollectionTag) {
        if (!haveUsage)
          return false;
        *usagePage = static_cast<std::uint16_t>(page);
        *usage = static_cast<std::uint16_t>(localUsage);
        return true;
      }
      haveUsage = false;  // local items end with each main item
    }
    i += 1 + bytes;
  }
  return false;
}

}  // namespace hidraw
