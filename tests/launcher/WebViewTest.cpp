// The launcher program with the real web view: WebKitGTK in the module beside the program, under an
// X server the test starts itself. Each test runs the program in screenshot mode on the fixture
// page (fixtures/launcher.html), which reports what it received through "save" messages whose
// binding keys land in settings.ini, and checks pictures with ImageMagick.

#include "LauncherTestSupport.h"
#include "gs/Renderers/Vulkan/XvfbDisplay.h"
#include "launcher/IniFile.h"
#include "platform/posix/ChildProcess.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros would replace.
#include <X11/Xlib.h>

using launcher_test::quoted;
using launcher_test::readFile;
using launcher_test::shell;
using launcher_test::TempDir;
using launcher_test::writeFile;

namespace {

constexpr char kScreen[] = "1920x1080x24";
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr char kIso[] = "/discs/Talvoro (USA) \u2013 Disc 1.iso";

// Regions of the fixture page, in window pixels at the launcher's zoom for its first size
// (984 x 632 pixels of client area: zoom 0.9875), kept clear of the regions' edges.
struct PageRegion {
  int x, y, width, height;
};
constexpr PageRegion kPageMarker{10, 10, 180, 80};    // blue while the fixture page is shown
constexpr PageRegion kSavedMarker{10, 110, 180, 80};  // green once "saved" came, red before

class RealWebView : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    server_ = new XvfbDisplay;
    std::string reason;
    started_ = server_->Start(&reason, kScreen);
    startFailure_ = reason;
  }
  static void TearDownTestSuite()
  {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override
  {
    ASSERT_TRUE(started_) << "no X server for the web view: " << startFailure_;
    std::filesystem::create_directories(dir / "launcher" / "launcher_assets");
    std::filesystem::create_directories(dir / "launcher" / "game");
    std::filesystem::create_directories(dir / "home" / "cache");
    std::filesystem::copy_file(TALVORO_LAUNCHER, launcherDir() / "TalvoroLauncher");
    std::filesystem::copy_file(WEBVIEW_MODULE, launcherDir() / "libtalvoro-webview.so");
    for (const char* page : {"launcher.html", "other.html"})
      std::filesystem::copy_file(std::filesystem::path(PAGE_FIXTURES_DIR) / page, launcherDir() / "launcher_assets" / page);
    writeFile(launcherDir() / "launcher.ini", std::string("[game]\niso = ") + kIso + "\n");
  }

  std::filesystem::path launcherDir() const { return dir / "launcher"; }

  // Starts the program in screenshot mode with the script and the delay.
  void start(const std::string& script, int shotMilliseconds, const std::vector<std::string>& environment = {})
  {
    posix::SpawnRequest request;
    request.program = launcherDir() / "TalvoroLauncher";
    request.arguments = {"TalvoroLauncher"};
    request.environment = {"DISPLAY=" + server_->Name(),
                           "HOME=" + (dir / "home").string(),
                           "XDG_DATA_HOME=" + (dir / "home" / "data").string(),
                           "XDG_CACHE_HOME=" + (dir / "home" / "cache").string(),
                           "XDG_RUNTIME_DIR=" + dir.path().string(),
                           "PATH=/usr/bin:/bin",
                           "TALVORO_LAUNCHER_SHOT=" + shot().string(),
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

  // The program's exit code; it is ended when it has not exited within the bound.
  int finish()
  {
    int code = -1;
    if (!program_.waitForExit(std::chrono::seconds(90), &code)) {
      program_.kill();
      program_.waitForExit(std::chrono::seconds(10), &code);
      ADD_FAILURE() << "the launcher did not end";
    }
    return code;
  }

  std::filesystem::path shot() const { return dir / "shot.png"; }
  std::string err() const { return readFile(dir / "err.txt"); }

  std::string setting(const char* section, const char* key) const
  {
    launcher::IniFile settings;
    settings.load(launcherDir() / "game" / "settings.ini");
    return settings.get(section, key, "(none)");
  }
  // The texts the page received and reported, separated by blanks.
  std::string received() const { return setting("controls", "select"); }

  // Waits until the condition holds, polling; false when it did not within the bound.
  static bool eventually(const std::function<bool()>& condition, std::chrono::seconds bound = std::chrono::seconds(60))
  {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // How many pixels of the region of the picture differ from the colour (ImageMagick's count).
  int differingPixels(const std::filesystem::path& picture, const PageRegion& r, const char* colour) const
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

  // The launcher's top-level window (there is no window manager: the root's children are the
  // programs' own windows), or 0.
  unsigned long launcherWindow() const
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
          XFetchName(display, children[i], &name) && name && std::string(name) == "Talvoro Launcher")
        found = children[i];
      if (name)
        XFree(name);
    }
    if (children)
      XFree(children);
    return found;
  }

  // The window's place and size on the screen.
  PageRegion geometry(unsigned long window) const
  {
    XWindowAttributes attributes{};
    XGetWindowAttributes(server_->Connection(), window, &attributes);
    return {attributes.x, attributes.y, attributes.width, attributes.height};
  }

  // The window's pixels as the X server holds them (xwd), as a PNG file.
  std::filesystem::path captureWindow(unsigned long window) const
  {
    const std::filesystem::path capture = dir / "window.png";
    shell("DISPLAY=" + server_->Name() + " xwd -silent -id " + std::to_string(window) + " -out " +
          quoted(dir / "window.xwd") + " && /usr/bin/convert " + quoted(dir / "window.xwd") + " " + quoted(capture));
    return capture;
  }

  // What a window manager's close button does: the window's WM_DELETE_WINDOW protocol.
  void askToClose(unsigned long window) const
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

  TempDir dir;

private:
  static inline XvfbDisplay* server_ = nullptr;
  static inline bool started_ = false;
  static inline std::string startFailure_;
  posix::ChildProcess program_;
};

std::size_t occurrences(const std::string& text, const std::string& word)
{
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++count;
  return count;
}

TEST_F(RealWebView, MessagesGoBothWaysAndTheWindowAndScreenshotShowTheAnswer)
{
  start("", 10000);
  // The page's "save" on load was carried out and answered; its report of "max:0" followed.
  unsigned long window = 0;
  ASSERT_TRUE(eventually([&] { return received().find("max:0") != std::string::npos; })) << err();
  ASSERT_TRUE(eventually([&] { return (window = launcherWindow()) != 0; }));
  EXPECT_TRUE(eventually([&] { return differingPixels(captureWindow(window), kSavedMarker, "#00ff00") == 0; },
                         std::chrono::seconds(10)));
  EXPECT_EQ(differingPixels(captureWindow(window), kPageMarker, "#0000ff"), 0);
  ASSERT_EQ(finish(), 0) << err();

  // The real applyAndSave wrote the two keys the page sent.
  EXPECT_EQ(setting("video", "render_scale"), "3");
  EXPECT_EQ(setting("video", "aspect"), "16:9");
  EXPECT_NE(received().find("saved"), std::string::npos) << received();
  // The value that was not a string was not taken as a command.
  EXPECT_EQ(setting("controls", "square"), "(none)");
  EXPECT_EQ(differingPixels(shot(), kSavedMarker, "#00ff00"), 0);
  EXPECT_EQ(differingPixels(shot(), kPageMarker, "#0000ff"), 0);
}

TEST_F(RealWebView, TheStartUpDataIsThereBeforeThePageScriptsRun)
{
  // The page wrote __launcherInit.iso on load; the host's script reads it back from the page.
  start("document.title=document.getElementById('iso').textContent;report();", 3000);
  ASSERT_EQ(finish(), 0) << err();
  EXPECT_EQ(setting("controls", "start"), kIso);
}

TEST_F(RealWebView, NoOtherDocumentIsShownOrHeard)
{
  // Once, as every completed navigation runs the script again: open another file in a new window
  // twice over and in a frame, then leave for it. The leaving comes last, as a page being left
  // opens no new windows.
  start("if(!window.tried){window.tried=1;"
        "window.open('other.html');"
        "const a=document.createElement('a');a.href='other.html';a.target='_blank';document.body.appendChild(a);a.click();"
        "const f=document.createElement('iframe');f.src='other.html';"
        "f.style='position:absolute;left:300px;top:0;width:300px;height:200px;border:0';document.body.appendChild(f);"
        "setTimeout(()=>{location.href='other.html';},500);}",
        4000);
  ASSERT_EQ(finish(), 0) << err();
  EXPECT_EQ(differingPixels(shot(), kPageMarker, "#0000ff"), 0);
  // Not a pixel of the other document's magenta anywhere.
  const PageRegion whole{0, 0, 984, 632};
  EXPECT_EQ(differingPixels(shot(), whole, "#ff00ff"), whole.width * whole.height);
  EXPECT_EQ(setting("controls", "square"), "(none)");
  const std::string other = "file://" + (launcherDir() / "launcher_assets" / "other.html").string();
  EXPECT_EQ(occurrences(err(), "Web view: refused to open a new window for " + other + "\n"), 2u) << err();
}

TEST_F(RealWebView, TheGtkWindowIsTheLauncherWindow)
{
  start("document.getElementById('maximize').click();", 60000);
  unsigned long window = 0;
  ASSERT_TRUE(eventually([&] { return (window = launcherWindow()) != 0; })) << err();
  // There is no window manager: the window maximizes itself to the screen.
  EXPECT_TRUE(eventually([&] {
    const PageRegion r = geometry(window);
    return r.x == 0 && r.y == 0 && r.width == kScreenWidth && r.height == kScreenHeight;
  }));
  ASSERT_TRUE(eventually([&] { return received().find("max:1") != std::string::npos; })) << err();
  askToClose(window);
  EXPECT_EQ(finish(), 0) << err();
  EXPECT_EQ(occurrences(received(), "max:1"), 1u) << received();
  // Closed before the screenshot was due.
  EXPECT_FALSE(std::filesystem::exists(shot()));
}

TEST_F(RealWebView, WithoutTheModuleOrADisplayTheLauncherSaysWhatIsMissing)
{
  std::filesystem::rename(launcherDir() / "libtalvoro-webview.so", launcherDir() / "libtalvoro-webview.so.off");
  start("", 1000);
  EXPECT_EQ(finish(), 0);
  const std::string module = (launcherDir() / "libtalvoro-webview.so").string();
  EXPECT_EQ(err(), "Talvoro Launcher: Microsoft Edge WebView2 Runtime is needed for the launcher.\n"
                   "The web view module could not be loaded: " +
                       module + ": cannot open shared object file: No such file or directory.\n");

  std::filesystem::rename(launcherDir() / "libtalvoro-webview.so.off", launcherDir() / "libtalvoro-webview.so");
  start("", 1000, {"DISPLAY"});
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(err(), "Talvoro Launcher: Microsoft Edge WebView2 Runtime is needed for the launcher.\n"
                   "GTK could not open a display: DISPLAY is not set.\n");
  EXPECT_FALSE(std::filesystem::exists(shot()));
}

}  // namespace
