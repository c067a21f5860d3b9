// The launcher's dialogs as the player meets them: GTK's file chooser for "browseiso" and the
// manual's PDF, and the message boxes, each found on the X display by its title and worked with the
// keyboard through the XTest extension.

#include "RealLauncher.h"
#include "launcher/DiscCheck.h"
#include "launcher/Launcher.h"

using launcher_test::fixture;
using launcher_test::readFile;
using launcher_test::RealLauncher;
using launcher_test::shell;
using launcher_test::writeFile;

namespace {

constexpr char kImageDialog[] = "Select your Talvoro (USA) disc image";
constexpr char kManualDialog[] = "Select your Talvoro manual (PDF)";
// Long enough that the screenshot never ends a run; each test closes the window itself.
constexpr int kNoShot = 600000;

class RealDialogs : public RealLauncher {
protected:
  void SetUp() override
  {
    RealLauncher::SetUp();
    std::filesystem::create_directories(discs());
    std::filesystem::copy_file(fixture("good.iso"), discs() / "talvoro.iso");
    std::filesystem::copy_file(fixture("wrong-serial.iso"), discs() / "another-game.iso");
  }

  std::filesystem::path discs() const { return dir / "discs"; }

  // The dialog of that title appears, takes the keyboard and is answered with the path typed into
  // its location entry (Ctrl+L, then Ctrl+A to replace what it holds), or with Escape when the path
  // is empty. GTK's chooser loads the folder it switches to once the entry opens and then resets
  // the entry, so a path typed meanwhile may be lost and Return only opens a folder: the path is
  // typed again, as a person would, until the dialog takes it.
  void answer(const char* title, const std::string& path)
  {
    const unsigned long dialog = awaitWindow(title);
    ASSERT_NE(dialog, 0u) << "no dialog \"" << title << "\"; " << err();
    EXPECT_EQ(transientFor(dialog), launcherWindow()) << "not modal over the launcher window";
    focus(dialog);
    const auto closed = [&] { return topLevelWindow(title) == 0; };
    if (path.empty()) {
      pressKey("Escape");
    } else {
      for (int attempt = 0; attempt < 5 && !closed(); ++attempt) {
        pressKey("l", true);
        pressKey("a", true);
        typeText(path);
        pressKey("Return");
        eventually(closed, std::chrono::seconds(5));
      }
    }
    EXPECT_TRUE(eventually(closed)) << "the dialog stayed open";
  }

  // Closes the launcher window and expects the program to end well.
  void closeLauncher()
  {
    const unsigned long window = launcherWindow();
    ASSERT_NE(window, 0u);
    askToClose(window);
    EXPECT_EQ(finish(), 0) << err();
  }

  static std::string verdict(const std::filesystem::path& image)
  {
    const launcher::DiscCheck check = launcher::checkDiscImage(image, launcher::kGameSerial);
    return std::string(check.ok ? "iso:ok|" : "iso:bad|") + image.string() + "|" + check.message;
  }
};

TEST_F(RealDialogs, TheChosenImageIsCheckedAndOnlyTheRightGameIsRemembered)
{
  struct Case {
    const char* what;
    std::string rememberedBefore;  // empty: none
    std::string typed;             // a name alone is looked for in the folder the dialog opened in
    std::filesystem::path chosen;
    std::string rememberedAfter;
  };
  const std::string right = (discs() / "talvoro.iso").string();
  const Case cases[] = {
      {"the right game, by its full path", "", right, discs() / "talvoro.iso", right},
      {"another game, by its name in the remembered image's folder", right, "another-game.iso",
       discs() / "another-game.iso", right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(launcherDir() / "launcher.ini");
    std::filesystem::remove(launcherDir() / "game" / "settings.ini");
    if (!c.rememberedBefore.empty())
      writeFile(launcherDir() / "launcher.ini", "[game]\niso = " + c.rememberedBefore + "\n");
    start("post('browseiso');", kNoShot);
    answer(kImageDialog, c.typed);
    const std::string expected = verdict(c.chosen);
    EXPECT_TRUE(eventually([&] { return received().find(expected) != std::string::npos; })) << received() << "\n"
                                                                                            << err();
    closeLauncher();
    EXPECT_EQ(remembered("game", "iso"), c.rememberedAfter);
  }
}

TEST_F(RealDialogs, CancellingAnswersNothingForTheImageAndManualCancelForTheManual)
{
  const std::string image = (discs() / "talvoro.iso").string();
  writeFile(launcherDir() / "launcher.ini", "[game]\niso = " + image + "\n");
  // The manual's dialog follows the image's, so its answer comes after anything the image's gave.
  start("post('browseiso');post('manualpick');", kNoShot);
  answer(kImageDialog, "");
  answer(kManualDialog, "");
  ASSERT_TRUE(eventually([&] { return received().find("manual-cancel") != std::string::npos; })) << received() << "\n"
                                                                                                 << err();
  EXPECT_EQ(received().find("iso:"), std::string::npos) << received();
  closeLauncher();
  EXPECT_EQ(remembered("game", "iso"), image);
  EXPECT_EQ(remembered("manual", "pdf"), "(none)");
}

TEST_F(RealDialogs, TheChosenManualIsRememberedAndRendered)
{
  const std::filesystem::path pdf = std::filesystem::path(MANUAL_FIXTURES_DIR) / "manual.pdf";
  start("post('manualpick');", kNoShot);
  answer(kManualDialog, pdf.string());
  EXPECT_TRUE(eventually([&] { return received().find("manual:") != std::string::npos; }, std::chrono::seconds(120)))
      << received() << "\n"
      << err();
  EXPECT_NE(received().find("manual-progress:0|0"), std::string::npos) << received();
  closeLauncher();
  EXPECT_EQ(remembered("manual", "pdf"), pdf.string());
}

TEST_F(RealDialogs, AMissingPageIsToldInAMessageDialogThatReturnCloses)
{
  std::filesystem::remove(launcherDir() / "launcher_assets" / "launcher.html");
  start("", kNoShot);
  const unsigned long box = awaitWindow("Talvoro Launcher");
  ASSERT_NE(box, 0u) << err();
  // There is no launcher window for it to stand over.
  EXPECT_EQ(transientFor(box), 0u);
  // The box is mapped before it is drawn: its picture is read once the error icon's red beside
  // the text is there.
  std::filesystem::path picture;
  EXPECT_TRUE(eventually([&] {
    picture = captureWindow(box);
    return pixelsNear(picture, "#cc0000") > 500;
  }));
  const std::string text = readText(picture);
  EXPECT_NE(text.find("The launcher page is missing:"), std::string::npos) << text;
  EXPECT_NE(text.find("launcher_assets/launcher.html"), std::string::npos) << text;
  focus(box);
  pressKey("Return");
  EXPECT_EQ(finish(), 1);
  // Shown, so not written out as well.
  EXPECT_EQ(err(), "");
}

TEST_F(RealDialogs, WithoutTheModuleAMessageBoxIsALineOnStandardError)
{
  std::filesystem::remove(launcherDir() / "libtalvoro-webview.so");
  std::filesystem::remove(launcherDir() / "launcher_assets" / "launcher.html");
  start("", kNoShot);
  EXPECT_EQ(finish(), 1);
  EXPECT_EQ(err(), "Talvoro Launcher: The launcher page is missing:\n" +
                       (launcherDir() / "launcher_assets" / "launcher.html").string() + "\n");
}

TEST_F(RealDialogs, TheProgramItselfLinksNoGtk)
{
  const std::filesystem::path libraries = dir / "ldd.txt";
  ASSERT_EQ(shell("ldd " + launcher_test::quoted(launcherDir() / "TalvoroLauncher") + " > " +
                  launcher_test::quoted(libraries)),
            0);
  const std::string listed = readFile(libraries);
  ASSERT_NE(listed.find("libc.so"), std::string::npos) << listed;
  for (const char* library : {"libgtk", "libgdk", "libwebkit", "libglib"})
    EXPECT_EQ(listed.find(library), std::string::npos) << listed;
}

}  // namespace
