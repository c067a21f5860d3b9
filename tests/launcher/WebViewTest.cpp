// The launcher program with the real web view: each test runs the program in screenshot mode on
// the fixture page.

#include "RealLauncher.h"

using launcher_test::PageRegion;
using launcher_test::RealLauncher;
using launcher_test::writeFile;

namespace {

constexpr char kIso[] = "/discs/Talvoro (USA) \u2013 Disc 1.iso";

// Regions of the fixture page, in window pixels at the launcher's zoom for its first size
// (984 x 632 pixels of client area: zoom 0.9875), kept clear of the regions' edges.
constexpr PageRegion kPageMarker{10, 10, 180, 80};    // blue while the fixture page is shown
constexpr PageRegion kSavedMarker{10, 110, 180, 80};  // green once "saved" came, red before

class RealWebView : public RealLauncher {
protected:
  void SetUp() override
  {
    RealLauncher::SetUp();
    writeFile(launcherDir() / "launcher.ini", std::string("[game]\niso = ") + kIso + "\n");
  }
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
