// The host's own X11 window as the bridge asks about it, on an X server the test starts.
#include "platform/x11/HostWindow.h"

#include "gs/Renderers/Vulkan/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class HostWindow : public testing::Test
{
protected:
  void SetUp() override
  {
    std::string reason;
    if (!m_x.Start(&reason))
      GTEST_SKIP() << reason;
  }
  XvfbDisplay m_x;
};

TEST_F(HostWindow, ExistsOnlyWhileTheHostKeepsIt)
{
  const unsigned long window = m_x.CreateWindow(64, 48);
  EXPECT_TRUE(x11::hostWindowExists(m_x.Connection(), window));
  EXPECT_FALSE(x11::hostWindowExists(nullptr, window)) << "without the host's connection nothing can be asked";
  EXPECT_FALSE(x11::hostWindowExists(m_x.Connection(), 0));
  EXPECT_FALSE(x11::hostWindowExists(m_x.Connection(), uint64_t{1} << 40)) << "X window ids have 32 bits";

  const double rate = x11::hostWindowRefreshRate(m_x.Connection(), window);
  EXPECT_GE(rate, 0.0);
  EXPECT_LT(rate, 1000.0);

  m_x.DestroyWindow(window);
  EXPECT_FALSE(x11::hostWindowExists(m_x.Connection(), window));
  EXPECT_EQ(x11::hostWindowRefreshRate(m_x.Connection(), window), 0.0);
  // Asking about a window that is gone is answered, not reported to the host's error handler.
  EXPECT_EQ(XvfbDisplay::TakeErrors(), 0);
}

} // namespace
