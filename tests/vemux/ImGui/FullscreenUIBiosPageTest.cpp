// The BIOS page: the image list against what the image generator's own decoder reads from the
// same files, with copies, a hidden image and files that are no image; the stored choice and the
// fast-boot rows.
#include "SettingsPagesIIFixture.h"

#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/ImGui/FullscreenUITheme.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace {

const std::string kSelection = "\u235E BIOS Selection";
const std::string kFastBoot = "\uF050 Fast Boot";
const std::string kFastForward = "\uF04E Fast Forward Boot";

class BiosPageTest : public SettingsPagesTest
{
protected:
  BiosPageTest() : m_saved_bios(EmuFolders::Bios)
  {
    screen = Page(FullscreenUI::DrawBIOSSettingsPage);
    EmuFolders::Bios = dir.File("bios");
    std::filesystem::create_directory(EmuFolders::Bios);
  }
  ~BiosPageTest() override { EmuFolders::Bios = m_saved_bios; }

  // The options after "Automatic", in the folder's listing order: the decoder's description of
  // each copied image with the copy's name.
  std::vector<std::string> ExpectedImages(const std::string& copies_json)
  {
    const ToolResult result = RunTool(
      "/usr/bin/python3 -c 'import json, os, sys\n"
      "expected = json.load(open(sys.argv[1]))\n"
      "copies = json.loads(sys.argv[3])\n"
      "for name in os.listdir(sys.argv[2]):\n"
      "    if name in copies and expected[copies[name]][\"recognised\"]:\n"
      "        print(\"%s (%s)\" % (expected[copies[name]][\"description\"], name))' '" +
      dir.File("generated/expected.json") + "' '" + EmuFolders::Bios + "' '" + copies_json + "'");
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

private:
  std::string m_saved_bios;
};

TEST_F(BiosPageTest, ImagesAreListedAsTheDecoderReadsThem)
{
  // An empty folder offers the automatic choice alone.
  EXPECT_EQ(Options(kSelection), std::vector<std::string>{"Automatic *"});

  ASSERT_EQ(RunTool("/usr/bin/python3 '" VEMUX_SOURCE_DIR "/scripts/fixtures/vmfiles/make-bios-images.py' '" +
                    dir.File("generated") + "'")
              .status,
            0);
  // Two copies of one image (one description), a hidden image, and files that are no image: text,
  // 3 MiB of zeros, one nobody may read, a dangling link and a pipe.
  const std::string copies =
    R"({"europe-a.rom": "europe-0160.rom", "europe-b.rom": "europe-0160.rom", ".usa.rom": "usa.rom",)"
    R"( "japan.bin": "japan.rom", "cut.rom": "cut-half.rom", "not-a-rom.bin": "not-a-rom.bin"})";
  for (const auto& [copy, source] : std::vector<std::pair<std::string, std::string>>{
         {"europe-a.rom", "europe-0160.rom"},
         {"europe-b.rom", "europe-0160.rom"},
         {".usa.rom", "usa.rom"},
         {"japan.bin", "japan.rom"},
         {"cut.rom", "cut-half.rom"},
         {"not-a-rom.bin", "not-a-rom.bin"}})
    std::filesystem::copy_file(dir.File(("generated/" + source).c_str()), EmuFolders::Bios + "/" + copy);
  std::ofstream(EmuFolders::Bios + "/readme.txt") << "RESET is not here\n";
  std::filesystem::resize_file((std::ofstream(EmuFolders::Bios + "/zeros.rom"), EmuFolders::Bios + "/zeros.rom"),
                               3 << 20);
  std::ofstream(EmuFolders::Bios + "/locked.rom") << "locked";
  chmod((EmuFolders::Bios + "/locked.rom").c_str(), 0);
  std::filesystem::create_symlink(dir.File("missing.rom"), EmuFolders::Bios + "/dangling.rom");
  ASSERT_EQ(mkfifo((EmuFolders::Bios + "/pipe.rom").c_str(), 0600), 0);

  std::vector<std::string> expected = ExpectedImages(copies);
  ASSERT_EQ(expected.size(), 5u) << "two copies, the hidden and the Japanese image and the cut one";
  expected.insert(expected.begin(), "Automatic *");
  EXPECT_EQ(Options(kSelection), expected);

  // Choosing an image stores its file name; "Automatic" stores the empty text.
  // The Japanese image comes last: it swaps the confirm button (the test presses the other).
  const std::vector<std::string> options = Options(kSelection);
  std::vector<size_t> order;
  for (size_t i = 1; i < options.size(); ++i)
    order.push_back(i);
  std::stable_partition(order.begin(), order.end(),
                        [&](size_t i) { return options[i].find("(japan.bin)") == std::string::npos; });
  for (const size_t i : order)
  {
    Pick(kSelection, static_cast<int>(i), "BIOS Selection");
    const std::string& label = options[i];
    const std::string name = label.substr(label.rfind('(') + 1, label.size() - label.rfind('(') - 2);
    EXPECT_EQ(Stored(base, "Filenames", "BIOS"), name);
    if (name != "japan.bin")
    {
      EXPECT_EQ(Marked(kSelection), label);
    }
  }
  EXPECT_TRUE(ImGui::GetIO().ConfigNavSwapGamepadButtons) << "the Japanese console confirms with the other button";
  base->SetStringValue("Filenames", "BIOS", "");
  FullscreenUI::LoadControllerLayoutSettings(base);
  ASSERT_FALSE(ImGui::GetIO().ConfigNavSwapGamepadButtons);
  base->SetStringValue("Filenames", "BIOS", "europe-a.rom");
  Pick(kSelection, 0, "BIOS Selection");
  EXPECT_EQ(Stored(base, "Filenames", "BIOS"), "");
  EXPECT_TRUE(State().settings_dirty.base);
  EXPECT_EQ(Saved(*base), "Filenames/BIOS=\n");

  // A stored name no longer in the folder marks nothing.
  base->SetStringValue("Filenames", "BIOS", "gone.rom");
  EXPECT_EQ(Marked(kSelection), "");
  EXPECT_EQ(Options(kSelection).size(), expected.size());
}

TEST_F(BiosPageTest, FastForwardBootFollowsFastBoot)
{
  // Fast boot defaults to on.
  EXPECT_TRUE(RowSwitches(base, kFastForward, "EmuCore", "EnableFastBootFastForward"));
  Press("page", kFastBoot);
  EXPECT_EQ(StoredBool(base, "EmuCore", "EnableFastBoot"), false);
  EXPECT_FALSE(RowSwitches(base, kFastForward, "EmuCore", "EnableFastBootFastForward"));

  // A game's own value counts before the global one.
  SettingsInterface* game = OpenGameLayer();
  EXPECT_FALSE(RowSwitches(game, kFastForward, "EmuCore", "EnableFastBootFastForward"));
  game->SetBoolValue("EmuCore", "EnableFastBoot", true);
  EXPECT_TRUE(RowSwitches(game, kFastForward, "EmuCore", "EnableFastBootFastForward"));
  // The game's layer without a BIOS name shows the automatic choice, whatever the global one.
  base->SetStringValue("Filenames", "BIOS", "japan.bin");
  EXPECT_EQ(Marked(kSelection), "Automatic");
}

} // namespace
