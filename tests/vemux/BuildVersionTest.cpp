#include "vemux/BuildVersion.h"

#include "common/HostPlatform.h"

#include <gtest/gtest.h>

#include <regex>

TEST(BuildVersion, TitleNamesTheVersionAndTheOperatingSystem)
{
  EXPECT_TRUE(std::regex_match(kBuildVersion, std::regex("v[0-9]+(\\.[0-9]+)+"))) << kBuildVersion;
  EXPECT_EQ(BuildVersionTitle(),
            std::string("VEMUX ") + kBuildVersion + " (" + HostPlatform::DescribeOperatingSystem() + ")");
}
