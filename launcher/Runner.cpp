#include "launcher/Runner.h"

#include "launcher/DiscImage.h"
#include "launcher/DiscInstall.h"
#include "launcher/Launcher.h"
#include "launcher/SettingsTranslation.h"
#include "platform/posix/ErrorText.h"
#include "platform/posix/FileLock.h"
#include "platform/posix/FileStatus.h"
#include "platform/posix/FileWriting.h"
#include "platform/posix/FolderTree.h"

#include <mutex>

namespace launcher {

posix::ChildProcess gameProcess;
std::filesystem::path unpackTool = "/usr/bin/bsdtar";
std::chrono::milliseconds unpackTimeout{180000};

namespace {

bool processorAnswersAvx2()
{
  return __builtin_cpu_supports("avx2");
}

std::mutex unpackMutex;

struct DiagnosticsVariable {
  const char* name;
  const char* value;
};
constexpr DiagnosticsVariable kDiagnosticsVariables[] = {
    {"KELX_VEMUX_LOG", "1"},
    {"KELX_STATS_LOG", "1"},
    {"KELX_VU1_STATS", "1"},
    {"KELX_PROFILE", "10:600:profile"},
    {"KELX_PROFILE_RAW", "captures/profile_raw.txt"},
    {"KELX_AUDIO_DUMP", "captures/audio_played.raw"},
    {"KELX_SPU2_TRACE", "1"},
    {"KELX_FRAME_TIMELINE", "1"},
    {"KELX_ADX_CHECK", "1"},
    {"KELX_IOP_WATCH", "1"},
    {"KELX_IOP_PC_STATS", "1"},
};

// The launcher's environment, with the diagnostics variables set (replacing any of the same name)
// when diagnostics is on.
std::vector<std::string> gameEnvironment(bool diagnostics)
{
  std::vector<std::string> environment = posix::currentEnvironment();
  if (!diagnostics)
    return environment;
  for (const DiagnosticsVariable& variable : kDiagnosticsVariables) {
    const std::string prefix = std::string(variable.name) + "=";
    std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(prefix); });
    environment.push_back(prefix + variable.value);
  }
  return environment;
}

// Runs the archive tool on the archive into the folder; true only when it ended on its own with
// exit code 0 within the time-out. A tool still running then is stopped.
bool unpackArchive(const std::filesystem::path& archive, const std::filesystem::path& folder)
{
  posix::ChildProcess tool;
  if (!posix::spawnTool(unpackTool, {"-xf", archive.string(), "-C", folder.string()}, &tool))
    return false;
  int exitCode = -1;
  if (tool.waitForExit(unpackTimeout, &exitCode))
    return exitCode == 0;
  tool.kill();
  (void)tool.waitForExit(std::chrono::milliseconds(-1), &exitCode);
  return false;
}

}  // namespace

bool (*processorHasAvx2)() = processorAnswersAvx2;

bool ensureRunnerUnpacked()
{
  std::lock_guard<std::mutex> lock(unpackMutex);
  // Only a file of its own is the runner: a link at its name would start what it leads to.
  if (posix::regularFileAt(runnerPath))
    return true;
  const std::filesystem::path folder = runnerPath.parent_path();
  const std::filesystem::path archive = folder / "Talvoro.zip";
  std::error_code ec;
  if (!std::filesystem::exists(archive, ec))
    return false;
  // Anything else at the name goes (a link itself, never what it leads to) before the unpack.
  if (posix::entryExists(runnerPath) && !std::filesystem::remove(runnerPath, ec))
    return false;
  // Archives made on other systems carry no execute permission; the runner gets it wherever it can
  // be read. Only a file of its own counts: a link could lend the permission to a file elsewhere.
  if (!unpackArchive(archive, folder.empty() ? std::filesystem::path(".") : folder) ||
      !posix::makeRunnable(runnerPath)) {
    // A cut-off or refused runner must not count as unpacked next time.
    std::filesystem::remove_all(runnerPath, ec);
    return false;
  }
  return true;
}

bool startGame(std::string* error, GameStart start)
{
  if (!processorHasAvx2()) {
    *error = "This PC's processor does not support AVX2, which the game needs. It runs on Intel Core 4th generation "
             "(2013) or newer and on AMD Ryzen. Celeron, Pentium and Atom processors usually do not have it.";
    return false;
  }
  if (!isInstalled()) {
    *error = "The game's files are not set up yet. Open Game File, choose your Talvoro (USA) disc image and press Set up.";
    return false;
  }
  (void)ensureRunnerUnpacked();
  // Not while another launcher sets the game folder up: the runner would find files missing.
  const posix::UniqueFd game = posix::openFolder(gameDir);
  posix::FileLock setUp;
  if (game.valid() &&
      setUp.tryLock(game.get(), kSetUpLockName, posix::FileLock::Kind::Shared) == posix::FileLock::Result::Busy) {
    *error = kSetUpBusyMessage;
    return false;
  }
  if (!posix::regularFileAt(runnerPath)) {
    *error = "Game not found: " + runnerPath.string();
    return false;
  }
  const bool diagnostics = isTrue(launcherIni.get("launcher", "diagnostics", "false"));

  // Without a log the runner's errors go nowhere rather than into whatever it opens next. No link
  // in the game folder is followed to the log.
  posix::UniqueFd null = posix::openNullDevice();
  const posix::UniqueFd captures = posix::openFolderBelow(game.get(), "captures", true);
  posix::UniqueFd log = posix::createFileIn(captures.get(), "last_run.log");
  std::error_code ignored;
  posix::SpawnRequest request;
  // The child changes folder before it starts the program, so a relative runner path is made
  // absolute against the launcher's folder first.
  request.program = std::filesystem::absolute(runnerPath, ignored);
  // Two separate arguments: the runner and its boot file; no quoting is needed.
  request.arguments = {runnerPath.string(), (gameDir / kGameSerial).string()};
  request.environment = gameEnvironment(diagnostics);
  request.workingFolder = gameDir.empty() ? std::filesystem::path(".") : gameDir;
  request.standardStreams[0] = null.get();
  request.standardStreams[1] = null.get();
  request.standardStreams[2] = log.valid() ? log.get() : null.get();
  request.ownProcessGroup = start == GameStart::Watched;
  int errorCode = 0;
  if (!gameProcess.spawn(request, &errorCode)) {
    // The player's text keeps its fixed words; the log line beside it names the error.
    (void)posix::writeToStandardError("Could not start the game (" + request.program.string() +
                                      "): " + posix::describeError(errorCode) + "\n");
    *error = "Could not start the game (Windows error " + std::to_string(errorCode) + ")";
    return false;
  }
  return true;
}

}  // namespace launcher
