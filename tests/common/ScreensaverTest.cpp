// Inhibiting the screen saver. ScreensaverBus runs under a session bus of its own
// (dbus-run-session), where a service of the test's own answers Inhibit and UnInhibit and records
// each call. ScreensaverX11 runs without a session bus, under an X server of its own (Xvfb), whose
// screen saver comes on after a second of idleness unless it is suspended.
#include "common/HostPlatform.h"

#include "common/EnvironmentOverride.h"
#include "common/Eventually.h"
#include "common/FileContents.h"
#include "common/FileSystemFixture.h"
#include "common/LogRecorder.h"
#include "gs/Renderers/Vulkan/XvfbDisplay.h"

#include "TestPaths.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

size_t LineCount(const std::string& text)
{
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The screen-saver service (tests/common/screensaver-service.py) on the session bus, started
// afresh for each case, with the calls it answered.
class ScreensaverBus : public FileSystemFixture
{
protected:
  void StartService()
  {
    const std::string script = VEMUX_SOURCE_DIR "/tests/common/screensaver-service.py";
    const std::string log = At("calls.log");
    const char* argv[] = {"python3", script.c_str(), log.c_str(), nullptr};
    ASSERT_EQ(posix_spawn(&m_service, "/usr/bin/python3", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    ASSERT_TRUE(Eventually([&] { return Calls().find("ready\n") == 0; }, std::chrono::seconds(20)))
      << "the service did not take its name on the session bus";
  }

  void StopService()
  {
    if (m_service <= 0)
      return;
    kill(m_service, SIGTERM);
    waitpid(m_service, nullptr, 0);
    m_service = -1;
    std::filesystem::remove(At("calls.log"));
  }

  void TearDown() override
  {
    StopService();
    FileSystemFixture::TearDown();
  }

  // The calls the service answered, one line each, after its "ready".
  std::string Calls() const { return ReadFile(At("calls.log")); }

  pid_t m_service = -1;
};

XScreenSaverInfo Query(Display* display)
{
  XScreenSaverInfo info{};
  XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info);
  return info;
}

} // namespace

TEST_F(ScreensaverBus, EachInhibitionHandsItsOneCookieBack)
{
  struct Case
  {
    std::vector<bool> requests;
    std::string calls;
  };
  const std::string inhibit = "Inhibit vemux: Emulation is running -> ";
  const Case cases[] = {
    {{true, false}, inhibit + "4101\nUnInhibit 4101\n"},
    {{true, true, false, false}, inhibit + "4101\nUnInhibit 4101\n"},
    {{false}, ""},
    {{true, false, true, false}, inhibit + "4101\nUnInhibit 4101\n" + inhibit + "4102\nUnInhibit 4102\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.calls);
    ASSERT_NO_FATAL_FAILURE(StartService());
    LogRecorder log;
    for (const bool inhibit_request : c.requests)
      EXPECT_TRUE(HostPlatform::InhibitScreensaver(inhibit_request)) << inhibit_request;
    EXPECT_EQ(Calls(), "ready\n" + c.calls);
    EXPECT_EQ(log.Text(), "");
    StopService();
  }
}

TEST(ScreensaverX11, TheSaverStaysOffWhileInhibitedAndComesOnAfterwards)
{
  XvfbDisplay x;
  std::string reason;
  ASSERT_TRUE(x.Start(&reason)) << reason;
  const EnvironmentOverride display_name("DISPLAY", x.Name().c_str());
  Display* display = x.Connection();
  XSetScreenSaver(display, 1, 0, DontPreferBlanking, AllowExposures);
  XForceScreenSaver(display, ScreenSaverReset);
  XSync(display, False);
  ASSERT_EQ(Query(display).state, ScreenSaverOff);

  LogRecorder log;
  ASSERT_TRUE(HostPlatform::InhibitScreensaver(true));
  // Idle for twice the timeout: by then the saver would have come on.
  ASSERT_TRUE(Eventually([&] { return Query(display).idle >= 2000; }));
  EXPECT_EQ(Query(display).state, ScreenSaverOff);

  ASSERT_TRUE(HostPlatform::InhibitScreensaver(false));
  EXPECT_TRUE(Eventually([&] { return Query(display).state == ScreenSaverOn; }));
  EXPECT_EQ(log.Text(), "");
}

TEST(ScreensaverX11, WithoutABusOrADisplayInhibitingFailsWithOneLogLine)
{
  const EnvironmentOverride no_display("DISPLAY", nullptr);
  LogRecorder log;
  EXPECT_FALSE(HostPlatform::InhibitScreensaver(true));
  const std::string text = log.Text();
  EXPECT_EQ(LineCount(text), 1u) << text;
  EXPECT_NE(text.find("Cannot inhibit the screen saver: no session bus; no X display"), std::string::npos) << text;
  EXPECT_TRUE(HostPlatform::InhibitScreensaver(false)) << "nothing is held";
}
