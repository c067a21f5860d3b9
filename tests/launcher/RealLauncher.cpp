#include "RealLauncher.h"

#include "common/Eventually.h"
#include "gs/Renderers/Vulkan/XvfbDisplay.h"
#include "launcher/IniFile.h"

#include <fcntl.h>
#include <unistd.h>
// After GoogleTest, whose names Xlib's macros would replace.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace launcher_test {

void RealLauncher::SetUpTestSuite()
{
  server_ = new XvfbDisplay;
  std::string reason;
  const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
  started_ = server_->Start(&reason, screen.c_str());
  startFailure_ = reason;
}

void RealLauncher::TearDownTestSuite()
{
  delete server_;
  server_ = nullptr;
}

void RealLauncher::SetUp()
{
  ASSERT_TRUE(started_) << "no X server for the launcher: " << startFailure_;
  std::filesystem::create_directories(dir / "launcher" / "launcher_assets");
  std::filesystem::create_directories(dir / "launcher" / "game");
  std::filesystem::create_directories(dir / "home" / "cache");
  std::filesystem::copy_file(TALVORO_LAUNCHER, launcherDir() / "TalvoroLauncher");
  std::filesystem::copy_file(WEBVIEW_MODULE, launcherDir() / "libtalvoro-webview.so");
  std::filesystem::copy_file(MANUAL_MODULE, launcherDir() / "libtalvoro-manual.so");
  for (const char* page : {"launcher.html", "other.html"})
    std::filesystem::copy_file(std::filesystem::path(PAGE_FIXTURES_DIR) / page,
                               launcherDir() / "launcher_assets" / page);
}

void RealLauncher::start(const std::string& script, int shotMilliseconds, const std::vector<std::string>& environment)
{
  posix::SpawnRequest request;
  request.program = launcherDir() / "TalvoroLauncher";
  request.arguments = {"TalvoroLauncher"};
  request.environment = {"DISPLAY=" + server_->Name(), "HOME=" + (dir / "home").string(),
                         "XDG_DATA_HOME=" + (dir / "home" / "data").string(),
                         "XDG_CACHE_HOME=" + (dir / "home" / "cache").string(),
                         "XDG_CONFIG_HOME=" + (dir / "home" / "config").string(),
                         "XDG_RUNTIME_DIR=" + dir.path().string(), "PATH=/usr/bin:/bin",
                         // The file chooser keeps its own settings; without a session bus they stay
                         // in memory.
                         "GSETTINGS_BACKEND=memory", "TALVORO_LAUNCHER_SHOT=" + shot().string(),
                         "TALVORO_LAUNCHER_SHOT_MS=" + std::to_string(shotMilliseconds)};
  if (!script.empty())
    request.environment.push_back("TALVORO_LAUNCHER_JS=" + script);
  for (const std::string& assignment : environment) {
    std::erase_if(request.environment, [&](const std::string& e) {
      return e.substr(0, e.find('=')) == assignment.substr(0, assignment.find('='));
    });
    if (assignment.find('=') != std::string::npos)
      request.environment.push_back(assignment);
  }
  request.workingFolder = launcherDir();
  request.ownProcessGroup = true;
  const int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  request.standardStreams[1] = out;
  request.standardStreams[2] = err;
  int error = 0;
  ASSERT_TRUE(program_.spawn(request, &error)) << error;
  ::close(out);
  ::close(err);
}

int RealLauncher::finish()
{
  int code = -1;
  if (!program_.waitForExit(std::chrono::seconds(90), &code)) {
    program_.kill();
    program_.waitForExit(std::chrono::seconds(10), &code);
    ADD_FAILURE() << "the launcher did not end";
  }
  return code;
}

std::string RealLauncher::setting(const char* section, const char* key) const
{
  launcher::IniFile settings;
  settings.load(launcherDir() / "game" / "settings.ini");
  return settings.get(section, key, "(none)");
}

std::string RealLauncher::remembered(const char* section, const char* key) const
{
  launcher::IniFile ini;
  ini.load(launcherDir() / "launcher.ini");
  return ini.get(section, key, "(none)");
}

bool RealLauncher::eventually(const std::function<bool()>& condition, std::chrono::seconds bound)
{
  return Eventually(condition, bound);
}

int RealLauncher::differingPixels(const std::filesystem::path& picture, const PageRegion& r, const char* colour) const
{
  const std::string size = std::to_string(r.width) + "x" + std::to_string(r.height);
  const std::filesystem::path crop = dir / "crop.png";
  const std::filesystem::path expected = dir / "expected.png";
  const std::filesystem::path count = dir / "count.txt";
  if (shell("/usr/bin/convert " + quoted(picture) + " -crop " + size + "+" + std::to_string(r.x) + "+" +
            std::to_string(r.y) + " +repage " + quoted(crop)) != 0 ||
      shell("/usr/bin/convert -size " + size + " xc:'" + colour + "' " + quoted(expected)) != 0)
    return -1;
  // compare exits with 1 when the pictures differ; the count is what matters.
  if (shell("/usr/bin/compare -metric AE " + quoted(crop) + " " + quoted(expected) + " null: 2> " + quoted(count)) > 1)
    return -1;
  return std::atoi(readFile(count).c_str());
}

int RealLauncher::pixelsNear(const std::filesystem::path& picture, const char* colour) const
{
  const std::filesystem::path count = dir / "near.txt";
  if (shell("/usr/bin/convert " + quoted(picture) + " -fuzz 15% -fill black +opaque '" + colour + "' -fill white -opaque '" +
            colour + "' -format '%[fx:round(mean*w*h)]' info: > " + quoted(count)) != 0)
    return -1;
  return std::atoi(readFile(count).c_str());
}

unsigned long RealLauncher::topLevelWindow(const std::string& title) const
{
  Display* display = server_->Connection();
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  unsigned long found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    char* name = nullptr;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        XFetchName(display, children[i], &name) && name && name == title)
      found = children[i];
    if (name)
      XFree(name);
  }
  if (children)
    XFree(children);
  return found;
}

unsigned long RealLauncher::awaitWindow(const std::string& title) const
{
  unsigned long window = 0;
  eventually([&] { return (window = topLevelWindow(title)) != 0; });
  return window;
}

unsigned long RealLauncher::transientFor(unsigned long window) const
{
  Window owner = 0;
  return XGetTransientForHint(server_->Connection(), window, &owner) ? owner : 0;
}

PageRegion RealLauncher::geometry(unsigned long window) const
{
  XWindowAttributes attributes{};
  XGetWindowAttributes(server_->Connection(), window, &attributes);
  return {attributes.x, attributes.y, attributes.width, attributes.height};
}

std::filesystem::path RealLauncher::captureWindow(unsigned long window) const
{
  const std::filesystem::path capture = dir / "window.png";
  shell("DISPLAY=" + server_->Name() + " xwd -silent -id " + std::to_string(window) + " -out " +
        quoted(dir / "window.xwd") + " && /usr/bin/convert " + quoted(dir / "window.xwd") + " " + quoted(capture));
  return capture;
}

std::string RealLauncher::readText(const std::filesystem::path& picture) const
{
  const std::filesystem::path large = dir / "window-large.png";
  const std::filesystem::path text = dir / "window-text";
  // Twice the size, in grey: the small type of a dialog is read more reliably.
  if (shell("/usr/bin/convert " + quoted(picture) + " -colorspace Gray -resize 200% " + quoted(large)) != 0 ||
      shell("/usr/bin/tesseract " + quoted(large) + " " + quoted(text) + " 2> /dev/null") != 0)
    return {};
  return readFile(dir / "window-text.txt");
}

void RealLauncher::askToClose(unsigned long window) const
{
  Display* display = server_->Connection();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

void RealLauncher::focus(unsigned long window) const
{
  Display* display = server_->Connection();
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
}

namespace {

// Presses and releases the key of the key symbol, with Shift held when the symbol is on the key's
// shifted level and with Control held when asked.
void strike(Display* display, KeySym symbol, bool control)
{
  const KeyCode code = XKeysymToKeycode(display, symbol);
  const bool shift = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
  const KeyCode shiftKey = XKeysymToKeycode(display, XK_Shift_L);
  const KeyCode controlKey = XKeysymToKeycode(display, XK_Control_L);
  if (control)
    XTestFakeKeyEvent(display, controlKey, True, CurrentTime);
  if (shift)
    XTestFakeKeyEvent(display, shiftKey, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift)
    XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
  if (control)
    XTestFakeKeyEvent(display, controlKey, False, CurrentTime);
  XSync(display, False);
}

}  // namespace

void RealLauncher::typeText(const std::string& text) const
{
  // The key symbols of printable ASCII characters are their codes.
  for (const char c : text)
    strike(server_->Connection(), static_cast<KeySym>(static_cast<unsigned char>(c)), false);
}

void RealLauncher::pressKey(const char* name, bool control) const
{
  strike(server_->Connection(), XStringToKeysym(name), control);
}

}  // namespace launcher_test
