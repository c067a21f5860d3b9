#include "launcher/Manual.h"

#include "launcher/ImageChoice.h"
#include "launcher/Launcher.h"
#include "launcher/ManualModule.h"
#include "launcher/ManualPages.h"
#include "launcher/PageHost.h"
#include "launcher/PagePost.h"
#include "launcher/PageProtocol.h"

#include <atomic>
#include <thread>

namespace launcher {
namespace {

constexpr unsigned kPictureHeight = 1600;

std::atomic<bool> manualBusy{false};
std::thread manualThread;

void runRender(const std::filesystem::path& pdf)
{
  // Nothing thrown on this thread may end the process.
  try {
    const std::string error = renderManualThroughModule(pdf, manualDir(), kPictureHeight, [](unsigned done, unsigned count) {
      postToPage(fromUtf8("manual-progress:" + std::to_string(done) + "|" + std::to_string(count)));
    });
    if (!error.empty())
      postToPage(fromUtf8("manual-error:" + error));
    else
      postManualReady(countManualPages(manualDir()));
  } catch (...) {
    postToPage(L"manual-error:The manual could not be read.");
  }
  manualBusy = false;
}

}  // namespace

void openManual(bool pick)
{
  if (manualBusy)
    return;
  const unsigned count = countManualPages(manualDir());
  if (!pick && count > 0 && isManualComplete(manualDir())) {
    postManualReady(count);
    return;
  }
  const std::string remembered = launcherIni.get("manual", "pdf", "");
  const std::filesystem::path assets = exeDir / "launcher_assets" / "manual.pdf";
  std::filesystem::path pdf;
  std::error_code ec;
  if (!pick) {
    if (!remembered.empty() && std::filesystem::exists(pathFromUtf8(remembered), ec))
      pdf = pathFromUtf8(remembered);
    else if (std::filesystem::exists(assets, ec))
      pdf = assets;
  }
  if (pdf.empty()) {
    pdf = pickManualPdf();
    if (pdf.empty()) {
      sendToPage(L"manual-cancel");
      return;
    }
    launcherIni.set("manual", "pdf", pathToUtf8(pdf));
    (void)launcherIni.save(exeDir / "launcher.ini");
  }
  joinManualWorker();
  manualBusy = true;
  sendToPage(L"manual-progress:0|0");
  manualThread = std::thread(runRender, pdf);
}

void joinManualWorker()
{
  if (manualThread.joinable())
    manualThread.join();
}

}  // namespace launcher
