#pragma once

// The launcher program with its real web view and dialogs (the WebKitGTK module beside the program)
// under an X server the test suite starts itself, with no window manager: the root's children are
// the programs' own windows. Each test runs the program in a launcher folder of its own on the
// fixture page (fixtures/launcher.html), which reports what it received through "save" messages
// whose binding keys land in settings.ini. Pictures are checked with ImageMagick, the player's keys
// are sent through the XTest extension.

#include "LauncherTestSupport.h"
#include "platform/posix/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class XvfbDisplay;

namespace launcher_test {

struct PageRegion {
  int x, y, width, height;
};

class RealLauncher : public ::testing::Test {
protected:
  static constexpr int kScreenWidth = 1920;
  static constexpr int kScreenHeight = 1080;

  static void SetUpTestSuite();
  static void TearDownTestSuite();
  // The launcher folder with the program, both modules and the fixture pages; no launcher.ini.
  void SetUp() override;

  std::filesystem::path launcherDir() const { return dir / "launcher"; }

  // Starts the program in screenshot mode with the script and the delay. An assignment of the
  // environment replaces the default one of its name; a bare name removes it.
  void start(const std::string& script, int shotMilliseconds, const std::vector<std::string>& environment = {});
  // The program's exit code; it is ended when it has not exited within the bound.
  int finish();

  std::filesystem::path shot() const { return dir / "shot.png"; }
  std::string err() const { return readFile(dir / "err.txt"); }

  std::string setting(const char* section, const char* key) const;
  // The texts the page received and reported, separated by blanks.
  std::string received() const { return setting("controls", "select"); }
  std::string remembered(const char* section, const char* key) const;

  // Waits until the condition holds; false when it did not within the bound.
  static bool eventually(const std::function<bool()>& condition, std::chrono::seconds bound = std::chrono::seconds(60));

  // How many pixels of the region of the picture differ from the colour (ImageMagick's count).
  int differingPixels(const std::filesystem::path& picture, const PageRegion& r, const char* colour) const;

  // How many pixels of the picture lie near the colour (within 15 % of it).
  int pixelsNear(const std::filesystem::path& picture, const char* colour) const;

  // The viewable top-level window of that title, or 0.
  unsigned long topLevelWindow(const std::string& title) const;
  // The launcher's window, or 0.
  unsigned long launcherWindow() const { return topLevelWindow("Talvoro Launcher"); }
  // Waits for the viewable top-level window of that title; 0 when none came.
  unsigned long awaitWindow(const std::string& title) const;
  // The window a dialog window is modal over (its WM_TRANSIENT_FOR), or 0.
  unsigned long transientFor(unsigned long window) const;
  // The window's place and size on the screen.
  PageRegion geometry(unsigned long window) const;
  // The window's pixels as the X server holds them (xwd), as a PNG file.
  std::filesystem::path captureWindow(unsigned long window) const;
  // The text of the picture, read by OCR.
  std::string readText(const std::filesystem::path& picture) const;
  // What a window manager's close button does: the window's WM_DELETE_WINDOW protocol.
  void askToClose(unsigned long window) const;

  // The player's keys, as the X server's own input: the window is given the keyboard focus, as a
  // window manager gives it to a window the player clicks, and the text is typed into it.
  void focus(unsigned long window) const;
  void typeText(const std::string& text) const;
  // A key by its X key name ("Return", "Escape"), with Control held when asked.
  void pressKey(const char* name, bool control = false) const;

  TempDir dir;

private:
  static inline XvfbDisplay* server_ = nullptr;
  static inline bool started_ = false;
  static inline std::string startFailure_;
  posix::ChildProcess program_;
};

}  // namespace launcher_test
