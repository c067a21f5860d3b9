#include "WindowedTestSupport.h"
#include "launcher/Launcher.h"
#include "launcher/ManualModule.h"
#include "launcher/ManualPages.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

using launcher_test::readFile;
using launcher_test::shell;
using launcher_test::TempDir;
using launcher_test::WindowedLauncher;
using launcher_test::writeFile;

// fontconfig, which the PDF library asks for fonts, keeps its caches until the process ends; the
// leak checker is told so.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig\n";
}

namespace {

using Texts = std::vector<std::wstring>;

std::filesystem::path manualFixture(const std::string& name)
{
  return std::filesystem::path(MANUAL_FIXTURES_DIR) / name;
}

// Renders 1600 pixels high through the built manual module, as the launcher does.
std::string render(const std::filesystem::path& pdf, const std::filesystem::path& folder,
                   const launcher::ManualProgress& progress)
{
  launcher::manualModule = MANUAL_MODULE;
  return launcher::renderManualThroughModule(pdf, folder, 1600, progress);
}

// Width and height of a PNG picture, from its header.
std::pair<int, int> pictureSize(const std::filesystem::path& picture)
{
  const std::string head = readFile(picture).substr(0, 24);
  if (head.size() < 24)
    return {0, 0};
  const auto word = [&](std::size_t at) {
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(head[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

// The peak signal-to-noise ratio in dB between a picture and an area of another (1000 for
// identical pictures), by ImageMagick.
double psnr(const std::filesystem::path& picture, const std::filesystem::path& reference, const std::string& area,
            const TempDir& scratch)
{
  shell("/usr/bin/compare -metric PSNR " + launcher_test::quoted(picture) + " " +
        launcher_test::quoted(reference.string() + "[" + area + "]") + " null: 2> " + launcher_test::quoted(scratch / "psnr.txt"));
  const std::string text = readFile(scratch / "psnr.txt");
  return text.starts_with("inf") ? 1000 : std::atof(text.c_str());
}

// The references: every page rendered by pdftoppm at the same height, as ref-<page>.png. pdftoppm
// scales by the page's unturned size, so pages turned a quarter are scaled by their width.
void renderReferences(const std::filesystem::path& pdf, bool turned, const TempDir& scratch)
{
  shell("pdftoppm -png " + std::string(turned ? "-scale-to-x 1600 -scale-to-y -1 " : "-scale-to-y 1600 -scale-to-x -1 ") +
        launcher_test::quoted(pdf) + " " + launcher_test::quoted(scratch / "ref"));
}

TEST(ManualRender, PicturesMatchTheReferenceRendererAndSpreadsSplit)
{
  struct Picture {
    int page;
    enum { Whole, Left, Right } part;
  };
  const std::filesystem::path manual = manualFixture("manual.pdf");
  const std::filesystem::path turned = manualFixture("turned.pdf");
  const struct {
    std::filesystem::path pdf;
    bool turned;
    std::vector<Picture> pictures;
    std::vector<std::pair<unsigned, unsigned>> progress;
  } cases[] = {
      {manual, false,
       {{1, Picture::Whole}, {2, Picture::Left}, {2, Picture::Right},
        {3, Picture::Whole},  // just under 1.15 times as wide as high
        {4, Picture::Left}, {4, Picture::Right}},
       {{1, 4}, {2, 4}, {3, 4}, {4, 4}}},
      {turned, true, {{1, Picture::Left}, {1, Picture::Right}}, {{1, 1}}},  // turned: wider than high
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pdf.filename().string());
    const TempDir out;
    const TempDir scratch;
    std::vector<std::pair<unsigned, unsigned>> progress;
    EXPECT_EQ(render(c.pdf, out.path(), [&](unsigned done, unsigned count) { progress.emplace_back(done, count); }),
              "");
    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(launcher::countManualPages(out.path()), c.pictures.size());
    renderReferences(c.pdf, c.turned, scratch);
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
      const Picture& p = c.pictures[i];
      const std::filesystem::path picture = out / launcher::manualPageName(static_cast<unsigned>(i + 1));
      SCOPED_TRACE(picture.filename().string());
      const std::filesystem::path ref = scratch / ("ref-" + std::to_string(p.page) + ".png");
      const auto [w, h] = pictureSize(picture);
      const auto [fullWidth, fullHeight] = pictureSize(ref);
      EXPECT_EQ(h, 1600);
      EXPECT_EQ(fullHeight, 1600);
      if (p.part == Picture::Whole)
        EXPECT_EQ(w, fullWidth);
      else  // each half is half the page, rounded outwards
        EXPECT_LE(std::abs(2 * w - fullWidth), 2);
      const int x = p.part == Picture::Right ? fullWidth - w : 0;
      EXPECT_GE(psnr(picture, ref, std::to_string(w) + "x1600+" + std::to_string(x) + "+0", scratch), 35.0);
    }
  }
}

TEST(ManualRender, UnreadableAndEmptyPdfsFailAfterTheOldPicturesAreGone)
{
  struct Case {
    std::filesystem::path pdf;
    std::string message;  // a prefix
  };
  const Case cases[] = {
      {manualFixture("empty.pdf"), "That PDF has no pages."},
      {manualFixture("not-a-pdf.pdf"), "The manual could not be read: "},
      {manualFixture("missing.pdf"), "The manual could not be read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pdf.filename().string());
    const TempDir out;
    for (const char* name : {"page_001.png", "page_002.png", "page_003.png", "page_005.png"})
      writeFile(out / name, "old");
    const std::string error = render(c.pdf, out.path(), nullptr);
    EXPECT_TRUE(error.starts_with(c.message)) << error;
    EXPECT_EQ(launcher::countManualPages(out.path()), 0u);
    EXPECT_TRUE(std::filesystem::exists(out / "page_005.png"));  // beyond the gap: left alone
  }
}

TEST(ManualRender, LockedBrokenAndEnormousPagesAreRefusedWithoutPictures)
{
  const std::pair<const char*, const char*> cases[] = {
      {"locked.pdf", "The manual could not be read: the PDF is locked with a password."},
      {"flat.pdf", "The manual could not be read: page 1 has no size."},
      // Each half of this page would be 288000 pixels wide.
      {"wide.pdf", "The manual could not be read: page 1 is too wide to show."},
      // Pages below one point: drawn 1600 pixels high, their content is magnified millions of times.
      {"tiny.pdf", "The manual could not be read: page 1 has no size."},
      {"negative.pdf", "The manual could not be read: page 1 has no size."},
  };
  for (const auto& [pdf, message] : cases) {
    SCOPED_TRACE(pdf);
    const launcher_test::TimeBound bound(pdf, std::chrono::seconds(60));
    const TempDir out;
    EXPECT_EQ(render(manualFixture(pdf), out.path(), nullptr), message);
    EXPECT_EQ(launcher_test::treeOf(out.path()), std::vector<std::string>{});
  }
}

TEST(ManualRender, APdfThatIsNoFileIsRefusedAtOnce)
{
  const TempDir out;
  ASSERT_EQ(::mkfifo((out / "pipe.pdf").c_str(), 0600), 0);
  std::filesystem::create_directories(out / "folder.pdf");
  const launcher_test::TimeBound bound("rendering PDFs that are no files", std::chrono::seconds(60));
  // A FIFO would hold the worker in the open for good.
  for (const char* pdf : {"pipe.pdf", "folder.pdf"}) {
    SCOPED_TRACE(pdf);
    EXPECT_EQ(render(out / pdf, out / "pictures", nullptr),
              "The manual could not be read: the file could not be opened.");
  }
}

TEST(ManualRender, APictureThatCannotBeWrittenFailsTheRenderAndIsNotKept)
{
  const TempDir out;
  std::string error;
  {
    const launcher_test::FileSizeLimit limit(20000);
    error = render(manualFixture("manual.pdf"), out.path(), nullptr);
  }
  EXPECT_EQ(error, "The manual could not be read: could not write " + (out / "page_001.png").string() + ".");
  EXPECT_EQ(launcher_test::treeOf(out.path()), std::vector<std::string>{});
}

TEST(ManualRender, AnyOtherFailureInTheRenderIsReportedNotThrown)
{
  const TempDir out;
  const std::string error = render(manualFixture("manual.pdf"), out.path(), [](unsigned, unsigned) {
    throw std::runtime_error("failure in the middle of the render");
  });
  EXPECT_EQ(error, "The manual could not be read.");
  EXPECT_FALSE(launcher::isManualComplete(out.path()));
}

// A module once loaded stays for the process, so the missing one is tried in a fresh process.
TEST(ManualRenderDeathTest, AMissingModuleIsReportedAndNothingIsRendered)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TempDir out;
  std::filesystem::create_directories(out / "pictures");
  writeFile(out / "pictures" / "page_001.png", "old");
  EXPECT_EXIT(
      {
        launcher::manualModule = out / "libmissing.so";
        const std::string error = launcher::renderManualThroughModule(manualFixture("manual.pdf"), out / "pictures", 1600, nullptr);
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(error.starts_with("The manual could not be read: the PDF renderer could not be loaded (") ? 0 : 1);
      },
      testing::ExitedWithCode(0), "libmissing.so");
  EXPECT_EQ(readFile(out / "pictures" / "page_001.png"), "old");  // nothing was touched
}

TEST(ManualRender, PictureNamesAndCountingGoPastThreeDigits)
{
  const std::pair<unsigned, const char*> names[] = {{1, "page_001.png"}, {42, "page_042.png"}, {999, "page_999.png"},
                                                    {1000, "page_1000.png"}, {12345, "page_12345.png"}};
  for (const auto& [number, name] : names)
    EXPECT_EQ(launcher::manualPageName(number), name);
  const TempDir out;
  for (unsigned n = 1; n <= 1001; ++n)
    writeFile(out / launcher::manualPageName(n), "");
  EXPECT_EQ(launcher::countManualPages(out.path()), 1001u);
  std::filesystem::remove(out / "page_003.png");
  EXPECT_EQ(launcher::countManualPages(out.path()), 2u);
  EXPECT_EQ(launcher::countManualPages(out / "missing"), 0u);
}

class ManualCommands : public WindowedLauncher {
protected:
  std::filesystem::path pictures() const { return dir / "game" / "manual"; }
  std::wstring ready(unsigned count)
  {
    return launcher::fromUtf8("manual:" + std::to_string(count) + "|file://" + (pictures() / "page_").string() + "|");
  }
};

TEST_F(ManualCommands, ExistingPicturesAreReusedWithoutThePdf)
{
  std::filesystem::create_directories(pictures());
  for (const char* name : {"page_001.png", "page_002.png"})
    writeFile(pictures() / name, "png");
  writeFile(pictures() / ".complete", "2\n");  // what a render that reached its last page leaves
  openWindow();
  takePosted();
  send(L"manual");
  const Texts texts = postedUntil([](const std::wstring&) { return true; });
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].starts_with(ready(2))) << launcher::toUtf8(texts[0]);
  EXPECT_TRUE(filepicker_test::shown().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "launcher.ini"));
}

TEST_F(ManualCommands, PicturesOfARenderThatFailedAreNotReused)
{
  // The first pictures of a render that failed later stay, without the mark of a whole set.
  std::filesystem::create_directories(pictures());
  writeFile(pictures() / "page_001.png", "png");
  std::filesystem::copy_file(manualFixture("manual.pdf"), dir / "launcher_assets" / "manual.pdf");
  openWindow();
  takePosted();
  send(L"manual");
  const Texts texts = postedUntil([](const std::wstring& t) { return t.starts_with(L"manual:"); });
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.front(), L"manual-progress:0|0");
  EXPECT_TRUE(texts.back().starts_with(ready(6)));
  EXPECT_TRUE(launcher::isManualComplete(pictures()));
}

TEST_F(ManualCommands, WithoutAPdfTheDialogAsksAndCancellingSaysSo)
{
  openWindow();
  takePosted();
  send(L"manual");
  EXPECT_EQ(takePosted(), Texts{L"manual-cancel"});
  ASSERT_EQ(filepicker_test::shown().size(), 1u);
  const filepicker_test::Shown shown = filepicker_test::shown()[0];
  EXPECT_EQ(shown.title, L"Select your Talvoro manual (PDF)");
  EXPECT_EQ(shown.types, (std::vector<std::pair<std::wstring, std::wstring>>{{L"PDF manual (*.pdf)", L"*.pdf"}}));
  EXPECT_EQ(shown.owner, window);
  EXPECT_FALSE(std::filesystem::exists(dir / "launcher.ini"));
}

TEST_F(ManualCommands, TheAssetsManualIsRenderedWithProgress)
{
  std::filesystem::copy_file(manualFixture("manual.pdf"), dir / "launcher_assets" / "manual.pdf");
  openWindow();
  takePosted();
  send(L"manual");
  const Texts texts = postedUntil([](const std::wstring& t) { return t.starts_with(L"manual:"); });
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(Texts(texts.begin(), texts.begin() + 5),
            (Texts{L"manual-progress:0|0", L"manual-progress:1|4", L"manual-progress:2|4", L"manual-progress:3|4",
                   L"manual-progress:4|4"}));
  EXPECT_TRUE(texts[5].starts_with(ready(6)));
  EXPECT_NE(texts[5], ready(6) + L"-291172004");
  EXPECT_FALSE(std::filesystem::exists(dir / "launcher.ini"));  // the assets copy is not remembered
}

TEST_F(ManualCommands, PickingRendersAgainAndRemembersThePdf)
{
  std::filesystem::create_directories(pictures());
  for (int n = 1; n <= 9; ++n)
    writeFile(pictures() / launcher::manualPageName(static_cast<unsigned>(n)), "stale");
  const std::wstring pdf = launcher::fromUtf8(manualFixture("turned.pdf").string());
  filepicker_test::install({filepicker_test::choose(pdf), filepicker_test::choose(launcher::fromUtf8(manualFixture("not-a-pdf.pdf").string()))});
  openWindow();
  takePosted();
  send(L"manualpick");
  send(L"manualpick");  // while the first render runs: ignored, no dialog
  const Texts texts = postedUntil([](const std::wstring& t) { return t.starts_with(L"manual:"); });
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(texts.back().starts_with(ready(2)));
  EXPECT_EQ(launcher::countManualPages(pictures()), 2u);  // the stale pictures went first
  EXPECT_EQ(filepicker_test::shown().size(), 1u);
  EXPECT_EQ(readFile(dir / "launcher.ini"), "[manual]\npdf = " + manualFixture("turned.pdf").string() + "\n");

  // A file that is no PDF: the error, and a new command can start again.
  send(L"manualpick");
  const Texts failed = postedUntil([](const std::wstring& t) { return t.starts_with(L"manual-error:"); });
  EXPECT_EQ(failed.front(), L"manual-progress:0|0");
  EXPECT_TRUE(failed.back().starts_with(L"manual-error:The manual could not be read: "));
  send(L"manual");  // the remembered (unreadable) PDF is tried again
  EXPECT_TRUE(postedUntil([](const std::wstring& t) { return t.starts_with(L"manual-error:"); }).back().starts_with(L"manual-error:"));
}

}  // namespace
