#include "vemux/ImGui/FullscreenUICoverDownloader.h"

#include "common/ProgressCallback.h"
#include "common/TextUtil.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/GameList/GameListCovers.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/FullscreenUICovers.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiFullscreen.h"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

using FullscreenUI::Internal::State;
using ImGuiFullscreen::Scaled;

namespace {

constexpr size_t kTextSize = 4096;

struct Downloader
{
  // Guards `use_titles` and `status`, which the worker writes.
  std::mutex mutex;
  bool use_titles = false;
  FullscreenUI::Internal::CoverDownloadStatus status;
  // GS thread only.
  char text[kTextSize] = {};
  std::unique_ptr<std::thread> worker;
};

Downloader& Shared()
{
  static Downloader downloader;
  return downloader;
}

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

// Reports of GameList::DownloadCovers into the shared status; a cleared running flag is the
// cancel.
class CoverDownloadProgress final : public ProgressCallback
{
public:
  bool WasCancelRequested() const override
  {
    std::lock_guard lock(Shared().mutex);
    return !Shared().status.running;
  }
  bool AllowsCancel() const override { return true; }
  void SetAllowCancel(bool) override {}
  void SetCaption(const char*) override {}
  void SetStatusLine(const char* status) override { Update([status](auto& s) { s.text = status; }); }
  void SetStepCount(uint32_t count) override
  {
    Update([count](auto& s) {
      s.progress_max = static_cast<int32_t>(count);
      s.progress_value = 0;
    });
  }
  void SetStepPosition(uint32_t position) override
  {
    Update([position](auto& s) { s.progress_value = static_cast<int32_t>(position); });
  }
  void AdvanceStep() override { Update([](auto& s) { s.progress_value++; }); }
  void ReportError(const char* message) override { Report(Tr("Error: {}"), message, true); }
  void ReportWarning(const char* message) override { Report(Tr("Warning: {}"), message, false); }
  void ReportInformation(const char* message) override { Report("{}", message, false); }
  void ReportDebug(const char*) override {}
  void PresentModalError(const char* message) override { ReportError(message); }
  bool AskModalConfirmation(const char*) override { return false; }
  void PresentModalInformation(const char* message) override { ReportInformation(message); }

private:
  template <typename Change>
  static void Update(Change&& change)
  {
    std::lock_guard lock(Shared().mutex);
    change(Shared().status);
  }
  static void Report(const char* format, const char* message, bool error)
  {
    std::string text = fmt::format(fmt::runtime(format), message);
    Update([&text, error](auto& s) {
      s.text = std::move(text);
      s.error = error;
    });
  }
};

void JoinWorker()
{
  auto& downloader = Shared();
  if (downloader.worker && downloader.worker->joinable())
    downloader.worker->join();
  downloader.worker.reset();
}

void StopWorker()
{
  {
    std::lock_guard lock(Shared().mutex);
    Shared().status.running = false;
  }
  JoinWorker();
}

// The text's lines, trimmed, blank ones dropped.
std::vector<std::string> UrlTemplates()
{
  std::vector<std::string> templates;
  for (std::string_view line : TextUtil::SplitTrimmed(Shared().text, '\n', true))
    templates.emplace_back(line);
  return templates;
}

void StartDownload()
{
  auto& downloader = Shared();
  std::vector<std::string> templates = UrlTemplates();
  JoinWorker();
  {
    std::lock_guard lock(downloader.mutex);
    if (downloader.status.running)
      return;
    downloader.status = {};
    downloader.status.running = true;
  }
  downloader.worker =
    std::make_unique<std::thread>(FullscreenUI::CoverDownloaderThreadFunc, std::move(templates));
}

void DrawUrlBox(bool running)
{
  ImGuiFullscreen::PushTextFieldStyle(8.0f);
  ImGui::BeginDisabled(running);
  ImGui::InputTextMultiline("##urls", Shared().text, kTextSize, ImVec2(-1.0f, Scaled(55.0f)),
                            ImGuiInputTextFlags_AllowTabInput);
  ImGui::EndDisabled();
  ImGuiFullscreen::PopTextFieldStyle();
}

void DrawDownloadProgress()
{
  const auto status = FullscreenUI::Internal::CoverDownloaderStatus();
  if (!status.running)
    return;
  ImGui::Dummy(ImVec2(0.0f, Scaled(10.0f)));
  ImGui::TextUnformatted(status.text.empty() ? Tr("Downloading covers...") : status.text.c_str());
  const ImVec2 size(-1.0f, Scaled(30.0f));
  if (status.progress_max >= 1)
  {
    const float fraction = static_cast<float>(status.progress_value) / static_cast<float>(status.progress_max);
    ImGui::ProgressBar(fraction, size, fmt::format("{}%", std::lround(fraction * 100.0f)).c_str());
  }
  else
  {
    ImGui::ProgressBar(static_cast<float>(std::fmod(ImGui::GetTime(), 2.0) * 0.5), size, "");
  }
}

// The body; false once Close is pressed.
bool DrawBody()
{
  auto& downloader = Shared();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::BackgroundText]);
  ImGuiFullscreen::BeginButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
  ImGuiFullscreen::ApplyPendingFocusReset();

  ImGui::TextWrapped("%s", Tr("VEMUX can automatically download covers for games which do not currently have a cover "
                              "set. We do not host any cover images, the user must provide their own source for "
                              "images."));
  ImGui::Dummy(ImVec2(0.0f, Scaled(8.0f)));
  ImGui::TextWrapped("%s", Tr("Enter one or more cover image URL templates below. Variables such as ${serial} and "
                              "${title} are supported. See the Qt Cover Downloader for more information."));
  ImGui::Dummy(ImVec2(0.0f, Scaled(10.0f)));
  const bool running = FullscreenUI::Internal::CoverDownloaderStatus().running;
  ImGui::TextUnformatted(Tr("URLs:"));
  ImGui::Dummy(ImVec2(0.0f, Scaled(4.0f)));
  DrawUrlBox(running);
  ImGui::Dummy(ImVec2(0.0f, Scaled(10.0f)));

  bool use_titles = FullscreenUI::Internal::CoverDownloaderUseTitles();
  if (ImGuiFullscreen::SwitchButton(Titled("\xEF\x95\xB3", "Use Title File Names").c_str(),
                                    Tr("Saves covers using the game's title instead of serial number."), &use_titles,
                                    !running))
  {
    std::lock_guard lock(downloader.mutex);
    downloader.use_titles = use_titles;
  }
  DrawDownloadProgress();
  ImGui::Dummy(ImVec2(0.0f, Scaled(20.0f)));

  // Blank lines alone give nothing to start with.
  const bool has_text = !UrlTemplates().empty();
  const bool running_now = FullscreenUI::Internal::CoverDownloaderStatus().running;
  if (running)
  {
    if (ImGuiFullscreen::HighlightableButton(Titled("\xEF\x81\x8D", "Stop").c_str(), false))
      StopWorker();
  }
  else if (ImGuiFullscreen::HighlightableButton(Titled("\xEF\x81\x8B", "Start").c_str(), false,
                                                !running_now && has_text))
  {
    StartDownload();
  }
  const bool close = ImGuiFullscreen::HighlightableButton(Titled("\xEF\x80\x8D", "Close").c_str(), false);
  if (close)
    ImGui::CloseCurrentPopup();
  ImGuiFullscreen::EndButtonList();
  ImGui::PopStyleColor();
  return !close;
}

} // namespace

void FullscreenUI::OpenCoverDownloader()
{
  auto& downloader = Shared();
  State().cover_downloader_open = true;
  std::memset(downloader.text, 0, kTextSize);
  {
    std::lock_guard lock(downloader.mutex);
    downloader.use_titles = false;
    downloader.status.running = false;
    downloader.status.error = false;
  }
  ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupOpened);
}

void FullscreenUI::DrawCoverDownloaderWindow()
{
  if (!State().cover_downloader_open)
    return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowSize(ImVec2(Scaled(700.0f), 0.0f));
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, (display.y - Scaled(34.0f)) * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  const std::string title = Titled("\xEF\x80\x99", "Cover Downloader");
  ImGui::OpenPopup(title.c_str());

  const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::TitleFont;
  ImGui::PushFont(font.font, font.size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, Scaled(20.0f, 20.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Scaled(10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, Scaled(15.0f, 10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::PrimaryText]);
  ImGui::PushStyleColor(ImGuiCol_TitleBg, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::PrimaryDark]);
  ImGui::PushStyleColor(ImGuiCol_TitleBgActive, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Primary]);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::PopupBackground]);

  bool keep_open = !ImGuiFullscreen::CancelRequested();
  if (ImGui::BeginPopupModal(title.c_str(), &keep_open,
                             ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                               ImGuiWindowFlags_NoCollapse))
  {
    if (!DrawBody())
      keep_open = false;
    ImGui::EndPopup();
  }
  else
  {
    keep_open = false;
  }

  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(4);
  ImGui::PopFont();
  if (!keep_open)
  {
    CloseCoverDownloader();
    ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetPopupClosed);
  }
}

void FullscreenUI::CloseCoverDownloader()
{
  auto& downloader = Shared();
  if (downloader.worker)
    StopWorker();
  State().cover_downloader_open = false;
  std::memset(downloader.text, 0, kTextSize);
  std::lock_guard lock(downloader.mutex);
  downloader.use_titles = false;
  downloader.status.error = false;
}

void FullscreenUI::CoverDownloaderThreadFunc(std::vector<std::string> url_templates)
{
  auto& downloader = Shared();
  bool use_titles;
  {
    std::lock_guard lock(downloader.mutex);
    use_titles = downloader.use_titles;
  }
  CoverDownloadProgress progress;
  GameList::DownloadCovers(url_templates, !use_titles, &progress, {});

  std::lock_guard lock(downloader.mutex);
  if (downloader.status.error && !downloader.status.text.empty())
  {
    MTGS::QueueGSThreadCall([text = downloader.status.text] {
      ImGuiFullscreen::PostToast(Tr("Download Failed"), text, 5.0f);
    });
  }
  InvalidateCoverCache();
  downloader.status.running = false;
}

FullscreenUI::Internal::CoverDownloadStatus FullscreenUI::Internal::CoverDownloaderStatus()
{
  std::lock_guard lock(Shared().mutex);
  return Shared().status;
}

char* FullscreenUI::Internal::CoverDownloaderText()
{
  return Shared().text;
}

bool FullscreenUI::Internal::CoverDownloaderHasWorker()
{
  return Shared().worker != nullptr;
}

bool FullscreenUI::Internal::CoverDownloaderUseTitles()
{
  std::lock_guard lock(Shared().mutex);
  return Shared().use_titles;
}
