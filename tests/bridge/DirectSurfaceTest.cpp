// The window the GS device is given when it opens: the registered direct-presentation surface,
// or a record without a window.
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "vemux-gsrunner/BridgeRegistry.h"
#include "vemux-gsrunner/DirectSurface.h"
#include "vemux-gsrunner/GSBridge.h"
#include "vemux/GS/Renderers/Common/WindowInfo.h"
#include "vemux/Host/HostServices.h"

namespace {

int g_window_stand_in;   // the host's window id
int g_display_stand_in;  // the host's display connection

struct Registration
{
  uint32_t kind = GSBridgeSurfaceKind_NativeWindow;
  void* view = &g_window_stand_in;
  void* layer = &g_display_stand_in;
  uint32_t width = 1280;
  uint32_t height = 720;
  float scale = 1.5f;
};

bool Register(const Registration& r, char* err, uint32_t err_size)
{
  return RegisterDirectSurface(r.kind, GSBridgeSurfaceFlags_CallerOwned, r.view, r.layer, r.width, r.height, r.scale,
                               err, err_size);
}

void ExpectNoWindow(const std::optional<WindowInfo>& wi)
{
  ASSERT_TRUE(wi.has_value());
  EXPECT_EQ(wi->type, WindowInfo::Type::Surfaceless);
  EXPECT_EQ(wi->display_connection, nullptr);
  EXPECT_EQ(wi->window_handle, nullptr);
  EXPECT_EQ(wi->surface_handle, nullptr);
  EXPECT_EQ(wi->surface_width, 0u);
  EXPECT_EQ(wi->surface_height, 0u);
  EXPECT_EQ(wi->surface_scale, 1.0f);
  EXPECT_EQ(wi->surface_refresh_rate, 0.0f);
}

void ExpectWindow(const std::optional<WindowInfo>& wi, const Registration& r)
{
  ASSERT_TRUE(wi.has_value());
  EXPECT_EQ(wi->type, WindowInfo::Type::NativeWindow);
  EXPECT_EQ(wi->display_connection, r.layer);
  EXPECT_EQ(wi->window_handle, r.view);
  EXPECT_EQ(wi->surface_handle, nullptr);
  EXPECT_EQ(wi->surface_width, r.width);
  EXPECT_EQ(wi->surface_height, r.height);
  EXPECT_EQ(wi->surface_scale, r.scale);
  EXPECT_EQ(wi->surface_refresh_rate, 0.0f);
}

class RenderWindow : public testing::Test
{
protected:
  void SetUp() override { UnregisterDirectSurface(); }
  void TearDown() override { UnregisterDirectSurface(); }
};

TEST_F(RenderWindow, IsTheRegisteredSurfaceUntilItIsUnregistered)
{
  ExpectNoWindow(Host::ProvideRenderWindow());

  char err[64] = "untouched";
  const Registration first;
  ASSERT_TRUE(Register(first, err, sizeof(err)));
  EXPECT_STREQ(err, "untouched");
  ExpectWindow(Host::ProvideRenderWindow(), first);

  Registration second;
  second.width = 640;
  second.height = 448;
  second.scale = 2.0f;
  ASSERT_TRUE(Register(second, err, sizeof(err)));
  ExpectWindow(Host::ProvideRenderWindow(), second);

  UnregisterDirectSurface();
  ExpectNoWindow(Host::ProvideRenderWindow());
}

// The host's display rate goes with the registered window until the next registration, which
// knows none until the host says it again.
TEST_F(RenderWindow, CarriesTheDisplaysRefreshRateTheHostGives)
{
  const Registration window;
  ASSERT_TRUE(Register(window, nullptr, 0));
  SetDirectSurfaceRefreshRate(59.95f);
  EXPECT_EQ(Host::ProvideRenderWindow()->surface_refresh_rate, 59.95f);
  EXPECT_EQ(Host::ProvideRenderWindow()->window_handle, window.view);

  ASSERT_TRUE(Register(window, nullptr, 0));
  ExpectWindow(Host::ProvideRenderWindow(), window);
}

TEST_F(RenderWindow, IncompleteSurfacesAreRefusedAndLeaveTheRegistration)
{
  const Registration good;
  ASSERT_TRUE(Register(good, nullptr, 0));

  struct Case
  {
    const char* what;
    void (*spoil)(Registration& r);
  };
  const Case kCases[] = {
      {"kind 1", [](Registration& r) { r.kind = 1; }},
      {"no window", [](Registration& r) { r.view = nullptr; }},
      {"no display connection", [](Registration& r) { r.layer = nullptr; }},
      {"zero width", [](Registration& r) { r.width = 0; }},
      {"zero height", [](Registration& r) { r.height = 0; }},
      {"zero scale", [](Registration& r) { r.scale = 0.0f; }},
      {"negative scale", [](Registration& r) { r.scale = -1.0f; }},
      {"NaN scale", [](Registration& r) { r.scale = std::numeric_limits<float>::quiet_NaN(); }},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.what);
    Registration bad;
    c.spoil(bad);
    char err[64] = "untouched";
    EXPECT_FALSE(Register(bad, err, sizeof(err)));
    EXPECT_STREQ(err, "invalid Windows direct-present surface");
    EXPECT_FALSE(Register(bad, nullptr, 0));
    ExpectWindow(Host::ProvideRenderWindow(), good);
  }
}

TEST_F(RenderWindow, DestroyUnregistersOnlyForADirectlyPresentingBridge)
{
  for (bool direct : {false, true})
  {
    SCOPED_TRACE(direct ? "direct" : "not direct");
    const Registration surface;
    ASSERT_TRUE(Register(surface, nullptr, 0));
    GSBridge* bridge = new GSBridge();
    bridge->open = true;
    bridge->direct_present = direct;
    RememberBridge(bridge);
    zelt_vemux_gs_bridge_destroy(bridge);
    if (direct)
      ExpectNoWindow(Host::ProvideRenderWindow());
    else
      ExpectWindow(Host::ProvideRenderWindow(), surface);
  }
}

TEST_F(RenderWindow, HostWindowIsNeverKnownEvenWithARegisteredSurface)
{
  ASSERT_TRUE(Register(Registration{}, nullptr, 0));
  ExpectNoWindow(Host::DescribeHostWindow());
}

}  // namespace
