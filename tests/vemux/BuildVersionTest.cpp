#include "vemux/Config/BuildVersion.h"

#include "common/HostPlatform.h"

#include <gtest/gtest.h>

#include <string_view>

TEST(BuildVersion, TitleNamesTheVersionAndTheOperatingSystem)
{
  // "v" and at least two dot-separated numbers.
  const std::string_view version = kBuildVersion;
  ASSERT_GE(version.size(), 4u);
  EXPECT_EQ(version[0], 'v');
  EXPECT_EQ(version.find_first_not_of("0123456789.", 1), std::string_view::npos);
  EXPECT_NE(version.find('.'), std::string_view::npos);
  EXPECT_EQ(version.find(".."), std::string_view::npos);
  EXPECT_NE(version[1], '.');
  EXPECT_NE(version.back(), '.');

  EXPECT_EQ(BuildVersionTitle(),
            std::string("VEMUX ") + kBuildVersion + " (" + HostPlatform::DescribeOperatingSystem() + ")");
}
