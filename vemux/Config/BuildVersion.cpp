#include "vemux/Config/BuildVersion.h"

#include "common/HostPlatform.h"

#include <fmt/format.h>

std::string BuildVersionTitle()
{
  return fmt::format("VEMUX {} ({})", kBuildVersion, HostPlatform::DescribeOperatingSystem());
}
