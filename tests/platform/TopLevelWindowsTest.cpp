#include "platform/x11/TopLevelWindows.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// An X server of its own (Xvfb), with the client list a window manager would keep, kept by hand.
class XDisplay : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (::access("/usr/bin/Xvfb", X_OK) != 0)
      GTEST_SKIP() << "Xvfb is not installed";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    server_ = ::fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      ::close(pipeFds[0]);
      const std::string fd = std::to_string(pipeFds[1]);
      ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The server writes its display number and a line feed once it takes connections.
    std::string number;
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
      number += c;
    ::close(pipeFds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
    previous_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", display_.c_str(), 1);
    connection_ = xcb_connect(display_.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection_));
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  }
  void TearDown() override
  {
    for (const pid_t process : processes_) {
      ::kill(process, SIGKILL);
      ::waitpid(process, nullptr, 0);
    }
    if (connection_)
      xcb_disconnect(connection_);
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    if (previous_.empty())
      ::unsetenv("DISPLAY");
    else
      ::setenv("DISPLAY", previous_.c_str(), 1);
  }

  xcb_atom_t atom(const char* name)
  {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
  }
  // A process that waits until it is ended, in the group (0: a group of its own).
  pid_t startProcess(pid_t group)
  {
    const pid_t process = ::fork();
    if (process == 0) {
      ::setpgid(0, group);
      ::pause();
      ::_exit(0);
    }
    // Set from both sides, so the group is in place whichever runs first.
    ::setpgid(process, group == 0 ? process : group);
    processes_.push_back(process);
    return process;
  }
  // A top-level window of the process, listed as a client unless there is no window manager.
  xcb_window_t clientWindow(pid_t pid, bool mapped, bool listed = true)
  {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    const uint32_t value = static_cast<uint32_t>(pid);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &value);
    if (mapped)
      xcb_map_window(connection_, window);
    if (listed)
      xcb_change_property(connection_, XCB_PROP_MODE_APPEND, screen_->root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                          32, 1, &window);
    xcb_aux_sync();
    return window;
  }
  void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  std::vector<pid_t> processes_;
  pid_t server_ = -1;
  std::string display_;
  std::string previous_;
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

TEST_F(XDisplay, AGroupIsVisibleThroughAMappedListedWindowOfAnyOfItsProcesses)
{
  using x11::WindowSearch;
  const pid_t runner = startProcess(0);
  const pid_t game = startProcess(runner);  // started by the runner, in its group
  const pid_t other = startProcess(0);
  EXPECT_EQ(x11::findVisibleWindowOf(runner), WindowSearch::NotVisible);  // no client list yet
  const xcb_window_t hidden = clientWindow(game, false);
  clientWindow(other, true);
  EXPECT_EQ(x11::findVisibleWindowOf(runner), WindowSearch::NotVisible);
  EXPECT_EQ(x11::findVisibleWindowOf(other), WindowSearch::Visible);
  xcb_map_window(connection_, hidden);
  xcb_aux_sync();
  EXPECT_EQ(x11::findVisibleWindowOf(runner), WindowSearch::Visible);
  // A listed window that no longer exists is passed over.
  xcb_destroy_window(connection_, hidden);
  xcb_aux_sync();
  EXPECT_EQ(x11::findVisibleWindowOf(runner), WindowSearch::NotVisible);
}

TEST_F(XDisplay, WithoutAWindowManagerTheProgramsOwnTopLevelWindowsCount)
{
  using x11::WindowSearch;
  const pid_t runner = startProcess(0);
  const pid_t game = startProcess(runner);
  const xcb_window_t window = clientWindow(game, false, false);
  EXPECT_EQ(x11::findVisibleWindowOf(runner), WindowSearch::NotVisible);
  xcb_map_window(connection_, window);
  xcb_aux_sync();
  EXPECT_EQ(x11::findVisibleWindowOf(runner), WindowSearch::Visible);
}

TEST(NoDisplay, WithoutADisplayTheSearchSaysSo)
{
  const char* previous = std::getenv("DISPLAY");
  const std::string saved = previous ? previous : "";
  for (const char* display : {static_cast<const char*>(nullptr), ":4711", "not a display"}) {
    if (display)
      ::setenv("DISPLAY", display, 1);
    else
      ::unsetenv("DISPLAY");
    EXPECT_EQ(x11::findVisibleWindowOf(1), x11::WindowSearch::NoDisplay);
  }
  if (previous)
    ::setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
