#include "LauncherTestSupport.h"
#include "launcher/Launcher.h"
#include "launcher/Runner.h"
#include "platform/posix/FileStatus.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

using launcher_test::readFile;
using launcher_test::splitLines;
using launcher_test::TempDir;
using launcher_test::writeFile;

namespace {

bool noAvx2() { return false; }

// A launcher folder with bin/ and game/, the process-wide state pointed at it, and the
// state put back afterwards.
class RunnerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "game");
    launcher::exeDir = dir.path();
    launcher::gameDir = dir / "game";
    launcher::runnerPath = dir / "bin" / "Talvoro.exe";
    launcher::launcherIni = {};
    launcher::settingsIni = {};
  }
  void TearDown() override
  {
    launcher::unpackTool = "/usr/bin/bsdtar";
    launcher::unpackTimeout = std::chrono::milliseconds(180000);
    launcher::processorHasAvx2 = avx2;
    ::unsetenv("STANDIN_EXIT_CODE");
  }

  void provideArchive() { std::filesystem::copy_file(STAND_IN_RUNNER_ZIP, dir / "bin" / "Talvoro.zip"); }
  void install()
  {
    writeFile(dir / "game" / "SLUS_299.17", "boot");
    std::filesystem::create_directory(dir / "game" / "MODULE");
  }
  // Starts the game, waits for it and returns its exit code (-1 when it did not start).
  int play(std::string* error)
  {
    if (!launcher::startGame(error, launcher::GameStart::Waited))
      return -1;
    int exitCode = -1;
    EXPECT_TRUE(launcher::gameProcess.waitForExit(std::chrono::milliseconds(-1), &exitCode));
    return exitCode;
  }
  std::vector<std::string> runLog() { return splitLines(readFile(dir / "game" / "captures" / "last_run.log")); }

  TempDir dir;
  bool (*avx2)() = launcher::processorHasAvx2;
};

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(RunnerTest, UnpacksTheArchiveIntoAnExecutableRunner)
{
  provideArchive();
  ASSERT_TRUE(launcher::ensureRunnerUnpacked());
  struct stat st {};
  ASSERT_EQ(::stat(launcher::runnerPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0111u);
  EXPECT_EQ(readFile(launcher::runnerPath), readFile(STAND_IN_RUNNER));
}

TEST_F(RunnerTest, APresentRunnerIsUsedAndNoArchiveIsNeeded)
{
  writeFile(launcher::runnerPath, "runner");
  writeFile(dir / "bin" / "Talvoro.zip", "not an archive");
  EXPECT_TRUE(launcher::ensureRunnerUnpacked());
  EXPECT_EQ(readFile(launcher::runnerPath), "runner");
  std::filesystem::remove(launcher::runnerPath);
  std::filesystem::remove(dir / "bin" / "Talvoro.zip");
  EXPECT_FALSE(launcher::ensureRunnerUnpacked());
}

TEST_F(RunnerTest, OnlyACompleteUnpackCounts)
{
  // A cut-off archive: the archive tool fails part-way.
  const std::string archive = readFile(STAND_IN_RUNNER_ZIP);
  writeFile(dir / "bin" / "Talvoro.zip", archive.substr(0, archive.size() / 2));
  EXPECT_FALSE(launcher::ensureRunnerUnpacked());
  EXPECT_FALSE(posix::entryExists(launcher::runnerPath));

  // A tool that writes the runner and then reports failure.
  writeFile(dir / "failing-tool", "#!/bin/sh\necho partial > \"$4/Talvoro.exe\"\nexit 1\n");
  std::filesystem::permissions(dir / "failing-tool", std::filesystem::perms::owner_all);
  launcher::unpackTool = dir / "failing-tool";
  EXPECT_FALSE(launcher::ensureRunnerUnpacked());
  EXPECT_FALSE(posix::entryExists(launcher::runnerPath));
}

TEST_F(RunnerTest, AnUnpackedRunnerMustBeAFileOfItsOwn)
{
  // An archive whose runner is a link to a file outside bin/, and one whose runner is a folder.
  writeFile(dir / "outside.txt", "not a program");
  std::filesystem::permissions(dir / "outside.txt", std::filesystem::perms(0644));
  std::filesystem::create_directories(dir / "pack" / "link");
  std::filesystem::create_symlink("../outside.txt", dir / "pack" / "link" / "Talvoro.exe");
  std::filesystem::create_directories(dir / "pack" / "folder" / "Talvoro.exe");
  writeFile(dir / "pack" / "folder" / "Talvoro.exe" / "inside", "x");
  for (const char* kind : {"link", "folder"}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(launcher_test::shell("cd " + launcher_test::quoted(dir / "pack" / kind) + " && bsdtar --format zip -cf " +
                                   launcher_test::quoted(dir / "bin" / "Talvoro.zip") + " Talvoro.exe"),
              0);
    EXPECT_FALSE(launcher::ensureRunnerUnpacked());
    EXPECT_FALSE(posix::entryExists(launcher::runnerPath));  // what the unpack left is gone
    EXPECT_EQ(std::filesystem::status(dir / "outside.txt").permissions(), std::filesystem::perms(0644));
  }
}

// Only a regular file at the runner's path is the unpacked runner: a link there would start what
// it leads to. Anything else is removed and the runner unpacked again.
TEST_F(RunnerTest, OnlyARegularFileAtTheRunnersPathIsTheRunner)
{
  if (!avx2())
    GTEST_SKIP() << "this processor has no AVX2";
  install();
  provideArchive();
  const std::string outside = "#!/bin/sh\necho ran > \"$0.ran\"\n";
  writeFile(dir / "outside.sh", outside);
  std::filesystem::permissions(dir / "outside.sh", std::filesystem::perms(0755));
  using Path = std::filesystem::path;
  const std::pair<const char*, void (*)(const Path&, const Path&)> kEntries[] = {
      {"link to a program outside", [](const Path& at, const Path& program) { std::filesystem::create_symlink(program, at); }},
      {"dangling link", [](const Path& at, const Path& program) { std::filesystem::create_symlink(program.string() + ".gone", at); }},
      {"empty folder", [](const Path& at, const Path&) { std::filesystem::create_directory(at); }},
  };
  for (const auto& [kind, make] : kEntries) {
    SCOPED_TRACE(kind);
    make(launcher::runnerPath, dir / "outside.sh");
    std::string error;
    EXPECT_EQ(play(&error), 0) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "outside.sh.ran"));
    EXPECT_TRUE(contains(runLog(), "stand-in runner"));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(launcher::runnerPath)));
    EXPECT_EQ(readFile(launcher::runnerPath), readFile(STAND_IN_RUNNER));
    EXPECT_EQ(readFile(dir / "outside.sh"), outside);
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "outside.sh"), 1u);
    std::filesystem::remove(launcher::runnerPath);
  }

  // Without an archive to unpack, a link there starts nothing.
  std::filesystem::remove(dir / "bin" / "Talvoro.zip");
  std::filesystem::create_symlink(dir / "outside.sh", launcher::runnerPath);
  EXPECT_FALSE(launcher::ensureRunnerUnpacked());
  std::string error;
  EXPECT_EQ(play(&error), -1);
  EXPECT_EQ(error, "Game not found: " + launcher::runnerPath.string());
  EXPECT_FALSE(std::filesystem::exists(dir / "outside.sh.ran"));
}

TEST_F(RunnerTest, AnUnpackThatCannotBeWrittenLeavesNoRunner)
{
  provideArchive();
  {
    const launcher_test::FileSizeLimit limit(4096);
    EXPECT_FALSE(launcher::ensureRunnerUnpacked());
  }
  EXPECT_FALSE(posix::entryExists(launcher::runnerPath));
  EXPECT_TRUE(launcher::ensureRunnerUnpacked());  // with room, the next try succeeds
}

TEST_F(RunnerTest, AnUnpackThatOutlastsTheTimeOutIsStopped)
{
  provideArchive();
  writeFile(dir / "slow-tool", "#!/bin/sh\necho $$ > \"$4/../tool.pid\"\nexec sleep 60\n");
  std::filesystem::permissions(dir / "slow-tool", std::filesystem::perms::owner_all);
  launcher::unpackTool = dir / "slow-tool";
  // Long enough for the shell to start and write its pid on a loaded machine.
  launcher::unpackTimeout = std::chrono::seconds(1);
  EXPECT_FALSE(launcher::ensureRunnerUnpacked());
  const int pid = std::atoi(readFile(dir / "tool.pid").c_str());
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0);  // ended and collected
}

TEST_F(RunnerTest, StartRefusalsExplainThemselves)
{
  launcher::processorHasAvx2 = noAvx2;
  std::string error;
  EXPECT_FALSE(launcher::startGame(&error, launcher::GameStart::Waited));
  EXPECT_EQ(error, "This PC's processor does not support AVX2, which the game needs. It runs on Intel Core 4th "
                   "generation (2013) or newer and on AMD Ryzen. Celeron, Pentium and Atom processors usually do not have it.");
  launcher::processorHasAvx2 = avx2;
  if (!avx2())
    GTEST_SKIP() << "this processor has no AVX2";
  EXPECT_FALSE(launcher::startGame(&error, launcher::GameStart::Waited));
  EXPECT_EQ(error, "The game's files are not set up yet. Open Game File, choose your Talvoro (USA) disc image and press Set up.");
  install();
  EXPECT_FALSE(launcher::startGame(&error, launcher::GameStart::Waited));
  EXPECT_EQ(error, "Game not found: " + launcher::runnerPath.string());
}

TEST_F(RunnerTest, TheRunnerGetsItsBootFileFolderStreamsAndExitCode)
{
  if (!avx2())
    GTEST_SKIP() << "this processor has no AVX2";
  install();
  provideArchive();
  ::setenv("STANDIN_EXIT_CODE", "42", 1);
  std::filesystem::create_directories(dir / "game" / "captures");
  writeFile(dir / "game" / "captures" / "last_run.log", std::string(100000, '#'));
  std::string error;
  EXPECT_EQ(play(&error), 42) << error;
  const std::vector<std::string> log = runLog();
  const std::filesystem::path game = std::filesystem::canonical(dir / "game");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "stand-in runner");  // the old log was emptied
  EXPECT_TRUE(contains(log, "arg 0: " + launcher::runnerPath.string()));
  EXPECT_TRUE(contains(log, "arg 1: " + (dir / "game" / "SLUS_299.17").string()));
  EXPECT_FALSE(contains(log, "arg 2: "));
  EXPECT_TRUE(contains(log, "cwd: " + game.string()));
  EXPECT_TRUE(contains(log, "fd 0: /dev/null"));
  EXPECT_TRUE(contains(log, "fd 1: /dev/null"));
  EXPECT_TRUE(contains(log, "fd 2: " + (game / "captures" / "last_run.log").string()));
  EXPECT_TRUE(contains(log, "other fds: none"));
  EXPECT_TRUE(contains(log, "env: STANDIN_EXIT_CODE=42"));
  EXPECT_TRUE(contains(log, "exit code: 42"));
}

TEST_F(RunnerTest, DiagnosticsAddTheElevenVariablesInOrder)
{
  if (!avx2())
    GTEST_SKIP() << "this processor has no AVX2";
  install();
  provideArchive();
  const std::vector<std::string> kelx = {
      "env: KELX_VEMUX_LOG=1", "env: KELX_STATS_LOG=1", "env: KELX_VU1_STATS=1", "env: KELX_PROFILE=10:600:profile",
      "env: KELX_PROFILE_RAW=captures/profile_raw.txt", "env: KELX_AUDIO_DUMP=captures/audio_played.raw",
      "env: KELX_SPU2_TRACE=1", "env: KELX_FRAME_TIMELINE=1", "env: KELX_ADX_CHECK=1", "env: KELX_IOP_WATCH=1",
      "env: KELX_IOP_PC_STATS=1"};
  const std::pair<const char*, bool> cases[] = {{"true", true}, {"yes", true}, {"on", true}, {"1", true},
                                                {"True", false}, {"false", false}, {"", false}};
  for (const auto& [value, on] : cases) {
    SCOPED_TRACE(value);
    launcher::launcherIni.set("launcher", "diagnostics", value);
    std::string error;
    ASSERT_EQ(play(&error), 0) << error;
    std::vector<std::string> seen;
    for (const std::string& line : runLog())
      if (line.starts_with("env: KELX_"))
        seen.push_back(line);
    EXPECT_EQ(seen, on ? kelx : std::vector<std::string>{});
  }
}

TEST_F(RunnerTest, TheRunnersLogIsNeverWrittenThroughALink)
{
  if (!avx2())
    GTEST_SKIP() << "this processor has no AVX2";
  install();
  provideArchive();
  writeFile(dir / "victim.txt", "keep");
  std::filesystem::create_directories(dir / "outside");
  // The log itself a link, then a hard link, then the captures folder a link.
  std::filesystem::create_directories(dir / "game" / "captures");
  std::filesystem::create_symlink(dir / "victim.txt", dir / "game" / "captures" / "last_run.log");
  std::string error;
  EXPECT_EQ(play(&error), 0) << error;
  EXPECT_EQ(readFile(dir / "victim.txt"), "keep");

  // The log a hard link to the file outside.
  std::filesystem::remove(dir / "game" / "captures" / "last_run.log");
  std::filesystem::create_hard_link(dir / "victim.txt", dir / "game" / "captures" / "last_run.log");
  EXPECT_EQ(play(&error), 0) << error;
  EXPECT_EQ(readFile(dir / "victim.txt"), "keep");
  EXPECT_EQ(std::filesystem::hard_link_count(dir / "victim.txt"), 1u);

  std::filesystem::remove_all(dir / "game" / "captures");
  std::filesystem::create_directory_symlink(dir / "outside", dir / "game" / "captures");
  EXPECT_EQ(play(&error), 0) << error;
  EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));
}

}  // namespace
