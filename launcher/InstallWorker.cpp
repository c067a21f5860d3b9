#include "launcher/InstallWorker.h"

#include "launcher/DiscCheck.h"
#include "launcher/DiscInstall.h"
#include "launcher/Launcher.h"
#include "launcher/PageHost.h"
#include "launcher/PagePost.h"
#include "launcher/Runner.h"
#include "platform/posix/FileStatus.h"

#include <atomic>
#include <thread>

namespace launcher {
namespace {

std::atomic<bool> installBusy{false};
std::thread installThread;

void runInstall(const std::filesystem::path& image, const std::filesystem::path& gameFolder)
{
  postToPage(L"install:0|Preparing the game program...");
  (void)ensureRunnerUnpacked();
  const DiscCheck check = checkDiscImage(image, kGameSerial);
  if (!check.ok) {
    postToPage(fromUtf8("install-error:" + check.message));
    installBusy = false;
    return;
  }
  int lastPercent = -1;
  const std::string error = extractDiscImage(image, gameFolder, [&](int percent, const std::string& entry) {
    if (percent != lastPercent) {
      lastPercent = percent;
      postToPage(fromUtf8("install:" + std::to_string(percent) + "|" + entry));
    }
    return true;
  });
  postToPage(error.empty() ? std::wstring(L"installed") : fromUtf8("install-error:" + error));
  installBusy = false;
}

}  // namespace

void installFromImage()
{
  if (installBusy.exchange(true))
    return;
  const std::filesystem::path image = pathFromUtf8(launcherIni.get("game", "iso", ""));
  // A path whose status cannot be read counts as missing.
  if (image.empty() || !posix::entryExists(image)) {
    installBusy = false;
    sendToPage(L"install-error:Choose your Talvoro (USA) disc image first (Browse...).");
    return;
  }
  joinInstallWorker();
  installThread = std::thread(runInstall, image, gameDir);
}

void joinInstallWorker()
{
  if (installThread.joinable())
    installThread.join();
}

}  // namespace launcher
