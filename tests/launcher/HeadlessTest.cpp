#include "LauncherTestSupport.h"
#include "launcher/Headless.h"
#include "launcher/Startup.h"
#include "platform/posix/ChildProcess.h"
#include "platform/posix/FileLock.h"
#include "platform/posix/FolderTree.h"

#include <fcntl.h>
#include <set>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using launcher_test::fixture;
using launcher_test::quoted;
using launcher_test::readFile;
using launcher_test::shell;
using launcher_test::splitLines;
using launcher_test::TempDir;
using launcher_test::writeFile;

namespace {

struct ScanCase {
  std::vector<std::string> arguments;
  bool prepare;
  bool play;
  const char* image;  // nullptr: none
};

const ScanCase kScanCases[] = {
    {{}, false, false, nullptr},
    {{"--prepare", "--game", "a.iso"}, true, false, "a.iso"},
    {{"--game", "a.iso", "--play"}, false, true, "a.iso"},
    {{"--play", "--prepare"}, true, true, nullptr},
    {{"--prepare", "--game"}, true, false, nullptr},           // a trailing --game does nothing
    {{"--game", "--play"}, false, false, "--play"},            // the argument after --game is the image
    {{"--PLAY", "-play", "--play=1"}, false, false, nullptr},  // compared whole and case-sensitively
};

TEST(Startup, TheCommandLineSetsTheSwitchesAndTheImage)
{
  for (const ScanCase& c : kScanCases) {
    const launcher::CommandLine line = launcher::scanCommandLine(c.arguments);
    EXPECT_EQ(line.prepare, c.prepare);
    EXPECT_EQ(line.play, c.play);
    EXPECT_EQ(line.image.has_value(), c.image != nullptr);
    if (c.image && line.image) {
      EXPECT_EQ(line.image->string(), c.image);
    }
  }
}

TEST(Headless, SetUpProgressWritesALineOnlyWhenThePercentChanges)
{
  std::vector<std::string> lines;
  launcher::SetupProgress progress([&](const std::string& line) { lines.push_back(line); });
  for (const int percent : {0, 0, 5, 5, 100})
    EXPECT_TRUE(progress(percent, "A/B"));
  progress(100, "");
  EXPECT_EQ(lines, (std::vector<std::string>{"progress 0.05 A/B", "progress 0.10 A/B", "progress 1.00 A/B"}));
}

// A launcher folder with its own copy of the program, so that the program finds launcher.ini,
// bin/ and game/ beside itself.
class LauncherProgram : public ::testing::Test {
protected:
  void SetUp() override
  {
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::copy_file(TALVORO_LAUNCHER, dir / "TalvoroLauncher");
  }

  void provideArchive() { std::filesystem::copy_file(STAND_IN_RUNNER_ZIP, dir / "bin" / "Talvoro.zip"); }

  // Runs the program with the arguments (already quoted) and extra environment assignments.
  int run(const std::string& arguments, const std::string& environment = "")
  {
    return shell("cd " + quoted(dir.path()) + " && env " + environment + " ./TalvoroLauncher " + arguments +
                 " > out.txt 2> err.txt");
  }
  std::vector<std::string> out() { return splitLines(readFile(dir / "out.txt")); }
  std::string err() { return readFile(dir / "err.txt"); }

  TempDir dir;
};

TEST_F(LauncherProgram, PrepareInstallsTheImageAndRemembersIt)
{
  provideArchive();
  writeFile(dir / "launcher.ini", "; my launcher\r\n[launcher]\r\nmusic_muted = true\r\n");
  ASSERT_EQ(run("--prepare --game " + quoted(fixture("good.iso"))), 0) << err();
  const std::vector<std::string> lines = out();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "progress 0.02 Unpacking the game program");
  EXPECT_EQ(lines.back(), "progress 1.00 Done");
  double last = 0;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    ASSERT_TRUE(lines[i].starts_with("progress ")) << lines[i];
    const double fraction = std::stod(lines[i].substr(9));
    EXPECT_GT(fraction, last) << lines[i];
    last = fraction;
  }
  const TempDir ref;
  ASSERT_EQ(shell("bsdtar -xf " + quoted(fixture("good.iso")) + " -C " + quoted(ref.path())), 0);
  EXPECT_EQ(shell("diff -r -x .launcher.lock " + quoted(ref.path()) + " " + quoted(dir / "game")), 0);
  EXPECT_EQ(readFile(dir / "launcher.ini"),
            "; my launcher\r\n[launcher]\r\nmusic_muted = true\r\n\r\n[game]\r\niso = " + fixture("good.iso").string() + "\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "bin" / "Talvoro.exe").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

TEST_F(LauncherProgram, PrepareFailuresGiveTheirLineAndExitCode)
{
  struct Case {
    const char* what;
    bool archive;
    std::string arguments;
    int code;
    std::string line;
  };
  const Case cases[] = {
      {"no runner to unpack", false, "--prepare --game " + quoted(fixture("good.iso")), 2,
       "error The game program (bin\\Talvoro.zip) could not be unpacked."},
      {"another game", true, "--prepare --game " + quoted(fixture("wrong-serial.iso")), 3,
       "error This is a different game (SLES_512.34). This launcher needs Talvoro (USA), SLUS_299.17."},
      {"no image anywhere; --play loses to --prepare", true, "--play --prepare --game", 3,
       "error The file could not be opened."},
      {"damaged data", true, "--prepare --game " + quoted(fixture("cut-in-data.iso")), 4,
       "error The disc image is damaged near DATA/STAGE1/MAPS/FIELD.BIN."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "bin" / "Talvoro.zip");
    if (c.archive)
      provideArchive();
    EXPECT_EQ(run(c.arguments), c.code);
    ASSERT_FALSE(out().empty());
    EXPECT_EQ(out().back(), c.line);
  }
}

TEST_F(LauncherProgram, WhileAnotherLauncherSetsTheFolderUpNeitherSetUpNorPlayStarts)
{
  provideArchive();
  std::filesystem::create_directories(dir / "game" / "MODULE");
  writeFile(dir / "game" / "SLUS_299.17", "boot");
  const posix::UniqueFd game = posix::openFolder(dir / "game");
  posix::FileLock other;
  ASSERT_EQ(other.tryLock(game.get(), ".launcher.lock", posix::FileLock::Kind::Exclusive), posix::FileLock::Result::Taken);
  const std::string busy = "Another launcher is setting the game up in this folder. Try again when it has finished.";
  EXPECT_EQ(run("--prepare --game " + quoted(fixture("good.iso"))), 4);
  EXPECT_EQ(out().back(), "error " + busy);
  EXPECT_EQ(readFile(dir / "game" / "SLUS_299.17"), "boot");
  EXPECT_EQ(run("--play"), 5);
  EXPECT_EQ(err(), "Talvoro: " + busy + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "game" / "captures"));

  // Two at once: each either installs or is turned away, and the folder ends up whole.
  other.unlock();
  std::filesystem::remove_all(dir / "game");
  const std::string prepare = "./TalvoroLauncher --prepare --game " + quoted(fixture("good.iso"));
  EXPECT_EQ(shell("cd " + quoted(dir.path()) + " && { " + prepare + " > a.txt & " + prepare + " > b.txt; wait; }"), 0);
  for (const char* output : {"a.txt", "b.txt"}) {
    const std::string last = splitLines(readFile(dir / output)).back();
    EXPECT_TRUE(last == "progress 1.00 Done" || last == "error " + busy) << last;
  }
  const TempDir ref;
  ASSERT_EQ(shell("bsdtar -xf " + quoted(fixture("good.iso")) + " -C " + quoted(ref.path())), 0);
  EXPECT_EQ(shell("diff -r -x .launcher.lock " + quoted(ref.path()) + " " + quoted(dir / "game")), 0);
}

TEST_F(LauncherProgram, PrepareGoesOnWhenNobodyReadsItsOutput)
{
  provideArchive();
  // Standard output is a pipe whose reading end is already closed, as after "| head -1".
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  const posix::UniqueFd output(ends[1]);
  const posix::UniqueFd null = posix::openNullDevice();
  posix::SpawnRequest request;
  request.program = dir / "TalvoroLauncher";
  request.arguments = {request.program.string(), "--prepare", "--game", fixture("good.iso").string()};
  request.environment = posix::currentEnvironment();
  request.workingFolder = dir.path();
  request.standardStreams[0] = null.get();
  request.standardStreams[1] = output.get();
  request.standardStreams[2] = null.get();
  posix::ChildProcess launcher;
  int error = 0;
  ASSERT_TRUE(launcher.spawn(request, &error)) << error;
  int exitCode = -1;
  ASSERT_TRUE(launcher.waitForExit(std::chrono::milliseconds(-1), &exitCode));
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "game" / "DATA" / "STAGE1" / "MAPS" / "FIELD.BIN"), 1500000u);
}

TEST_F(LauncherProgram, PrepareTakesTheStoredImageWhenNoneIsNamed)
{
  provideArchive();
  const std::string ini = "[game]\niso = " + fixture("good-mode1.bin").string() + "\n";
  writeFile(dir / "launcher.ini", ini);
  // launcher.ini already names the image: it is not written again.
  const auto written = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(dir / "launcher.ini", written);
  EXPECT_EQ(run("--prepare --game"), 0) << err();
  EXPECT_TRUE(std::filesystem::exists(dir / "game" / "SLUS_299.17"));
  EXPECT_EQ(readFile(dir / "launcher.ini"), ini);
  EXPECT_EQ(std::filesystem::last_write_time(dir / "launcher.ini"), written);
}

TEST_F(LauncherProgram, PlayFillsTheMissingSettingsAndReturnsTheRunnersExitCode)
{
  provideArchive();
  ASSERT_EQ(run("--prepare --game " + quoted(fixture("good.iso"))), 0) << err();
  writeFile(dir / "game" / "settings.ini", "; kept\n[video]\nrender_scale = 6\n");
  EXPECT_EQ(run("--play", "STANDIN_EXIT_CODE=7"), 7) << err();
  EXPECT_EQ(readFile(dir / "game" / "settings.ini"),
            "; kept\n[video]\nrender_scale = 6\nrenderer = vemux\nvemux_renderer = d3d11\nfps_target = 60\n"
            "aspect = 16:9\nvsync = true\nanisotropic = 2\nsharpening = 20\nantialias = false\n"
            "edge_aa = false\nwindow = borderless\n\n[audio]\nstereo_repair = copy_left\n\n[saves]\n"
            "memcard_folder = ../saves/mc0\n");
  const std::string log = readFile(dir / "game" / "captures" / "last_run.log");
  EXPECT_NE(log.find("arg 1: " + (dir / "game" / "SLUS_299.17").string() + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  window = borderless\n"), std::string::npos) << log;  // the runner read the filled file

  // With a window setting stored, nothing is written.
  writeFile(dir / "game" / "settings.ini", "[video]\r\nwindow = fullscreen\r\n");
  EXPECT_EQ(run("--play"), 0) << err();
  EXPECT_EQ(readFile(dir / "game" / "settings.ini"), "[video]\r\nwindow = fullscreen\r\n");
}

TEST_F(LauncherProgram, PlayWithoutARunnerExitsWithFive)
{
  std::filesystem::create_directories(dir / "game" / "MODULE");
  writeFile(dir / "game" / "SLUS_299.17", "boot");
  EXPECT_EQ(run("--play"), 5);
  // Without bin/Talvoro.exe or its archive, the runner's default place is the development build.
  EXPECT_EQ(err(), "Talvoro: Game not found: " +
                       (dir / "marrowfen-fork/out/build/kelxRuntime/kelxEntryRunner.exe").string() + "\n");
}

TEST_F(LauncherProgram, AFailedStartKeepsItsTextAndLogsTheErrorsName)
{
  std::filesystem::create_directories(dir / "game" / "MODULE");
  writeFile(dir / "game" / "SLUS_299.17", "boot");
  writeFile(dir / "runner", "not runnable");
  std::filesystem::permissions(dir / "runner", std::filesystem::perms(0644));
  writeFile(dir / "launcher.ini", "[paths]\nrunner = " + (dir / "runner").string() + "\n");
  EXPECT_EQ(run("--play"), 5);
  EXPECT_EQ(err(), "Could not start the game (" + (dir / "runner").string() + "): EACCES (Permission denied)\n"
                   "Talvoro: Could not start the game (Windows error 13)\n");
}

TEST_F(LauncherProgram, FoldersComeFromLauncherIniAndTheEnvironment)
{
  provideArchive();
  writeFile(dir / "launcher.ini", "[paths]\ngame = " + (dir / "from-ini").string() + "\n");
  ASSERT_EQ(run("--prepare --game " + quoted(fixture("good.iso"))), 0) << err();
  EXPECT_TRUE(std::filesystem::exists(dir / "from-ini" / "SLUS_299.17"));
  EXPECT_FALSE(std::filesystem::exists(dir / "game"));

  ASSERT_EQ(run("--prepare --game " + quoted(fixture("good.iso")), "TALVORO_LAUNCHER_GAMEDIR=" + quoted(dir / "from-env")), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "from-env" / "SLUS_299.17"));

  // A game key with an empty value names the current folder; only a missing key gives the default.
  writeFile(dir / "launcher.ini", "[paths]\ngame =\n");
  ASSERT_EQ(run("--prepare --game " + quoted(fixture("good.iso"))), 0) << err();
  EXPECT_TRUE(std::filesystem::exists(dir / "SLUS_299.17"));

  // The runner key is used as written.
  writeFile(dir / "launcher.ini", "[paths]\ngame = " + (dir / "from-ini").string() + "\nrunner = " +
                                      (dir / "elsewhere" / "runner").string() + "\n");
  EXPECT_EQ(run("--play"), 5);
  EXPECT_EQ(err(), "Talvoro: Game not found: " + (dir / "elsewhere" / "runner").string() + "\n");
}

TEST_F(LauncherProgram, WithoutASwitchTheWindowedLauncherSaysWhatItCannotShow)
{
  // No page, and no assets folder: the launcher was not unpacked.
  EXPECT_EQ(run(""), 1);
  EXPECT_TRUE(err().starts_with("Talvoro Launcher: This launcher was started from inside the downloaded .zip file.\n"))
      << err();
  std::filesystem::create_directory(dir / "launcher_assets");
  EXPECT_EQ(run(""), 1);
  EXPECT_EQ(err(), "Talvoro Launcher: The launcher page is missing:\n" + (dir / "launcher_assets" / "launcher.html").string() + "\n");
  // With the page, the window opens, but without the web view module beside the program nothing can
  // show it; the program says so and ends.
  writeFile(dir / "launcher_assets" / "launcher.html", "<html></html>");
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(err(), "Talvoro Launcher: Microsoft Edge WebView2 Runtime is needed for the launcher.\n"
                   "The web view module could not be loaded: " +
                       (dir / "libtalvoro-webview.so").string() +
                       ": cannot open shared object file: No such file or directory.\n");
}

// The web view module lies beside the program, but set-up and play never load it, nor GTK: the
// dynamic loader's own record of the files it loaded says so.
TEST_F(LauncherProgram, TheHeadlessModesLoadNoWebView)
{
  provideArchive();
  std::filesystem::copy_file(WEBVIEW_MODULE, dir / "libtalvoro-webview.so");
  const std::string trace = "LD_DEBUG=files LD_DEBUG_OUTPUT=" + quoted(dir / "loaded");
  ASSERT_EQ(run("--prepare --game " + quoted(fixture("good.iso")), trace), 0) << err();
  EXPECT_EQ(run("--play", trace), 0) << err();
  std::string loaded;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().starts_with("loaded."))
      loaded += readFile(entry.path());
  EXPECT_NE(loaded.find("libc.so.6"), std::string::npos) << "the loader recorded nothing";
  for (const char* library : {"libtalvoro-webview", "libgtk-3", "libwebkit2gtk", "libtalvoro-manual"})
    EXPECT_EQ(loaded.find(library), std::string::npos) << library;
}

// The program loads the X client library, the PDF renderer and the PNG encoder only when the
// window's watch or the manual needs them, so the headless modes start with the C and C++ runtimes
// alone. binutils reads the libraries the program needs at start.
TEST(LauncherStart, TheProgramNeedsOnlyTheRuntimesAtStart)
{
  const TempDir dir;
  ASSERT_EQ(shell("readelf -d " + quoted(TALVORO_LAUNCHER) + " > " + quoted(dir / "dynamic.txt")), 0);
  const std::set<std::string> runtimes = {"libstdc++.so.6", "libm.so.6", "libgcc_s.so.1", "libc.so.6",
                                          "ld-linux-x86-64.so.2"};
  int needed = 0;
  for (const std::string& line : splitLines(readFile(dir / "dynamic.txt"))) {
    const std::size_t open = line.find("(NEEDED)");
    if (open == std::string::npos)
      continue;
    const std::size_t from = line.find('[') + 1;
    const std::string library = line.substr(from, line.find(']') - from);
    ++needed;
    // A sanitizer build adds its run-time library.
    EXPECT_TRUE(runtimes.count(library) || library.find("san.so") != std::string::npos) << library;
  }
  EXPECT_GT(needed, 0);
}

}  // namespace
