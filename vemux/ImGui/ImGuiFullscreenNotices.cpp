// Progress dialogs that worker threads drive, notifications sliding in a corner and the single
// toast line near the bottom of the screen.
#include "vemux/ImGui/ImGuiFullscreenState.h"

#include "common/Assertions.h"
#include "common/PerfTimer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ImGuiFullscreen {
namespace {

constexpr float kNotificationFadeIn = 0.2f;
constexpr float kNotificationFadeOut = 0.8f;
constexpr float kSlideSeconds = 0.4999999851f;

using Internal::Notification;
using Internal::NowTicks;
using Internal::ProgressEntry;
using Internal::SecondsSince;
using Internal::State;

ImVec2 WrappedSize(const FontRole& font, const std::string& text, float wrap)
{
  if (text.empty() || !font.font)
    return ImVec2(0.0f, 0.0f);
  return font.font->CalcTextSizeA(font.size, FLT_MAX, wrap, text.c_str(), text.c_str() + text.size());
}

void DrawShadowedWrapped(ImDrawList* list, const FontRole& font, const ImVec2& position, const std::string& text,
                         float wrap, ImU32 colour, int shadow_alpha)
{
  if (text.empty() || !font.font)
    return;
  const float shadow = Scaled(1.0f);
  list->AddText(font.font, font.size, ImVec2(position.x + shadow, position.y + shadow),
                IM_COL32(0, 0, 0, shadow_alpha), text.c_str(), text.c_str() + text.size(), wrap);
  list->AddText(font.font, font.size, position, colour, text.c_str(), text.c_str() + text.size(), wrap);
}

// The slide of the on-screen messages: a changed target restarts it from the last position.
float SlideY(Notification& entry, float target)
{
  if (entry.last_y < 0.0f)
  {
    entry.target_y = entry.last_y = target;
    entry.move_time = NowTicks();
    return target;
  }
  if (entry.target_y != target)
  {
    entry.target_y = target;
    entry.move_time = NowTicks();
  }
  const float moving = SecondsSince(entry.move_time);
  if (moving >= kSlideSeconds || entry.last_y == target)
  {
    entry.last_y = target;
    return target;
  }
  const float y = entry.last_y - (entry.last_y - target) * (1.0f - std::exp2(-16.0f * moving));
  if (moving + ImGui::GetIO().DeltaTime >= kSlideSeconds)
    entry.last_y = target;
  return y;
}

} // namespace

namespace Internal {

std::mutex& ProgressMutex()
{
  static std::mutex mutex;
  return mutex;
}

std::vector<ProgressEntry>& ProgressEntries()
{
  static std::vector<ProgressEntry> entries;
  return entries;
}

void DrawProgressDialogs()
{
  std::lock_guard lock(ProgressMutex());
  std::vector<ProgressEntry>& entries = ProgressEntries();
  if (entries.empty())
    return;
  const ProgressEntry& entry = entries.front();
  const std::string name = fmt::format("##progress_dialog_{}", entry.id);
  PushDialogWindowStyle(name.c_str(), Scaled(600.0f), 0.0f, Scaled(20.0f, 20.0f), ThemeColours[Background]);
  ImGui::PushStyleColor(ImGuiCol_PlotHistogram, ThemeColours[Secondary]);
  if (ImGui::BeginPopupModal(name.c_str(), nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse))
  {
    PushDialogListStyle();
    ApplyPendingFocusReset();
    ImGui::TextWrapped("%s", entry.message.c_str());
    ImGui::Dummy(ImVec2(0.0f, Scaled(20.0f)));
    const float fraction =
        entry.min == entry.max
            ? static_cast<float>(std::fmod(ImGui::GetTime(), 2.0) * 0.5)
            : static_cast<float>(entry.value - entry.min) / static_cast<float>(entry.max - entry.min);
    ImGui::ProgressBar(fraction, ImVec2(-1.0f, Scaled(30.0f)), "");
    PopDialogListStyle();
    ImGui::EndPopup();
  }
  ImGui::PopStyleColor();
  PopDialogWindowStyle();
}

void DrawNotifications()
{
  ToolkitState& state = State();
  if (state.notifications.empty())
    return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float px = Scaled(20.0f), py = Scaled(10.0f), margin = Scaled(10.0f), rounding = Scaled(4.0f);
  const float h = state.notification_horizontal;
  const float v = state.notification_vertical;
  const float direction = state.notification_direction;
  const float base_x = h <= 0.0f ? margin : h >= 1.0f ? display.x - margin : display.x * h;
  float y = v * display.y + (v < 0.5f ? margin : -margin);
  ImDrawList* list = ImGui::GetForegroundDrawList();

  for (auto it = state.notifications.begin(); it != state.notifications.end();)
  {
    Notification& entry = *it;
    const float t = SecondsSince(entry.start_time);
    if (t >= entry.duration)
    {
      it = state.notifications.erase(it);
      continue;
    }
    int alpha = 255;
    if (t < kNotificationFadeIn)
      alpha = static_cast<int>(t / kNotificationFadeIn * 255.0f);
    else if (t > entry.duration - kNotificationFadeOut)
      alpha = static_cast<int>(std::min(1.0f, (entry.duration - t) / kNotificationFadeOut) * 255.0f);
    alpha = std::clamp(alpha, 0, 255);

    const bool has_image = !entry.image_path.empty();
    const float image = has_image ? Scaled(48.0f) : 0.0f;
    const float gap = has_image ? Scaled(10.0f) : 0.0f;
    const float wrap = Scaled(800.0f) - 2.0f * px - image - gap;
    const ImVec2 title_size = WrappedSize(TitleFont, entry.title, wrap);
    const ImVec2 text_size = WrappedSize(SummaryFont, entry.text, wrap);
    const float box_width =
        std::max(Scaled(200.0f), std::ceil(std::max(title_size.x, text_size.x)) + 2.0f * px + image + gap);
    const float box_height = std::max(2.0f * py + image, std::ceil(title_size.y) + rounding +
                                                             std::ceil(text_size.y) + 2.0f * py);
    const float x = h <= 0.0f ? base_x : h >= 1.0f ? base_x - box_width : base_x - box_width / 2.0f;
    const float box_y = SlideY(entry, direction < 0.0f ? y - box_height : y);

    const ImVec2 min(x, box_y);
    const ImVec2 max(x + box_width, box_y + box_height);
    list->AddRectFilled(ImVec2(min.x + rounding, min.y + rounding), ImVec2(max.x + rounding, max.y + rounding),
                        IM_COL32(20, 20, 20, (alpha * 180) / 255), rounding);
    list->AddRectFilled(min, max, IM_COL32(33, 33, 33, alpha), rounding);
    list->AddRect(min, max, IM_COL32(72, 72, 72, alpha), rounding, 0, Scaled(1.0f));
    if (has_image)
    {
      const TextureHandle texture = GetCachedTexture(entry.image_path);
      const ImVec2 image_min(x + px, box_y + (box_height - image) / 2.0f);
      list->AddImage(TextureRef(texture), image_min, ImVec2(image_min.x + image, image_min.y + image),
                     ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), IM_COL32(255, 255, 255, alpha));
    }
    const float text_x = x + px + image + gap;
    const int shadow_alpha = (alpha * 64) / 255;
    DrawShadowedWrapped(list, TitleFont, ImVec2(text_x, box_y + py), entry.title, wrap,
                        IM_COL32(255, 255, 255, alpha), shadow_alpha);
    DrawShadowedWrapped(list, SummaryFont, ImVec2(text_x, box_y + py + title_size.y + rounding), entry.text, wrap,
                        IM_COL32(255, 255, 255, alpha), shadow_alpha);
    y += (box_height + rounding + margin) * direction;
    ++it;
  }
}

void DrawToast()
{
  ToolkitState& state = State();
  if (state.toast_title.empty() && state.toast_message.empty())
    return;
  const float t = SecondsSince(state.toast_start);
  if (t >= state.toast_duration)
  {
    state.toast_title.clear();
    state.toast_message.clear();
    return;
  }
  const float opacity = std::min({1.0f, state.toast_duration - t, 4.0f * t});
  const float gap = !state.toast_title.empty() && !state.toast_message.empty() ? Scaled(10.0f) : 0.0f;
  const ImVec2 title_size = WrappedSize(TitleFont, state.toast_title, Scaled(600.0f));
  const ImVec2 message_size =
      WrappedSize(SummaryFont, state.toast_message, std::max(Scaled(600.0f) - title_size.x - gap, Scaled(100.0f)));
  const ImVec2 content(title_size.x + gap + message_size.x, std::max(title_size.y, message_size.y));
  const float padding = Scaled(20.0f);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImVec2 box(content.x + 2.0f * padding, content.y + 2.0f * padding);
  const float bottom = display.y - (HintBarText().empty() ? Scaled(20.0f) : Scaled(54.0f));
  const ImVec2 min((display.x - box.x) / 2.0f, bottom - box.y);
  ImDrawList* list = ImGui::GetForegroundDrawList();
  ImVec4 fill = ThemeColours[Primary];
  fill.w = opacity;
  list->AddRectFilled(min, ImVec2(min.x + box.x, min.y + box.y), ImGui::GetColorU32(fill), Scaled(20.0f));
  ImVec4 text = ThemeColours[PrimaryText];
  text.w *= opacity;
  const ImU32 text_colour = ImGui::GetColorU32(text);
  const int shadow_alpha = static_cast<int>(64.0f * opacity);
  const float top = min.y + padding;
  DrawShadowedWrapped(list, TitleFont, ImVec2(min.x + padding, top + (content.y - title_size.y) / 2.0f),
                      state.toast_title, Scaled(600.0f), text_colour, shadow_alpha);
  DrawShadowedWrapped(list, SummaryFont,
                      ImVec2(min.x + padding + title_size.x + gap, top + (content.y - message_size.y) / 2.0f),
                      state.toast_message, std::max(Scaled(600.0f) - title_size.x - gap, Scaled(100.0f)),
                      text_colour, shadow_alpha);
}

void ClearNotices()
{
  ToolkitState& state = State();
  state.notifications.clear();
  state.toast_title.clear();
  state.toast_message.clear();
  state.hint_text.make_empty();
  state.hint_previous.make_empty();
  std::lock_guard lock(ProgressMutex());
  ProgressEntries().clear();
}

} // namespace Internal

using namespace Internal;

uint64_t ProgressDialogId(std::string_view id)
{
  return std::hash<std::string_view>()(id);
}

void StartProgressDialog(std::string_view id, std::string message, int32_t min, int32_t max, int32_t value)
{
  std::lock_guard lock(ProgressMutex());
  ProgressEntries().push_back({ProgressDialogId(id), std::move(message), min, max, value});
}

void UpdateProgressDialog(std::string_view id, std::string message, int32_t min, int32_t max, int32_t value)
{
  const uint64_t hash = ProgressDialogId(id);
  {
    std::lock_guard lock(ProgressMutex());
    for (ProgressEntry& entry : ProgressEntries())
    {
      if (entry.id == hash)
      {
        entry = {hash, std::move(message), min, max, value};
        return;
      }
    }
  }
  ReportAssertionFailure(__FILE__, __LINE__, "ImGuiFullscreen::UpdateProgressDialog",
                         "Updating unknown progress entry.");
}

void CloseProgressDialog(std::string_view id)
{
  const uint64_t hash = ProgressDialogId(id);
  {
    std::lock_guard lock(ProgressMutex());
    std::vector<ProgressEntry>& entries = ProgressEntries();
    const auto it = std::find_if(entries.begin(), entries.end(), [hash](const ProgressEntry& e) { return e.id == hash; });
    if (it != entries.end())
    {
      entries.erase(it);
      return;
    }
  }
  ReportAssertionFailure(__FILE__, __LINE__, "ImGuiFullscreen::CloseProgressDialog",
                         "Closing unknown progress entry.");
}

std::vector<uint64_t> ProgressDialogIds()
{
  std::lock_guard lock(ProgressMutex());
  std::vector<uint64_t> ids;
  for (const ProgressEntry& entry : ProgressEntries())
    ids.push_back(entry.id);
  return ids;
}

void PostNotification(std::string key, float duration, std::string title, std::string text, std::string image_path)
{
  ToolkitState& state = State();
  const uint64_t now = NowTicks();
  if (!key.empty())
  {
    for (Notification& entry : state.notifications)
    {
      if (entry.key != key)
        continue;
      const float age = SecondsSince(entry.start_time);
      entry.duration = duration;
      entry.title = std::move(title);
      entry.text = std::move(text);
      entry.image_path = std::move(image_path);
      entry.start_time = now - PerfTimer::SecondsToTicks(std::clamp(age, 0.0f, kNotificationFadeIn));
      return;
    }
  }
  Notification entry;
  entry.key = std::move(key);
  entry.duration = duration;
  entry.title = std::move(title);
  entry.text = std::move(text);
  entry.image_path = std::move(image_path);
  entry.start_time = entry.move_time = now;
  state.notifications.push_back(std::move(entry));
}

void SetNotificationPosition(float horizontal, float vertical, float direction)
{
  ToolkitState& state = State();
  state.notification_horizontal = horizontal;
  state.notification_vertical = vertical;
  state.notification_direction = direction;
}

void PostToast(std::string title, std::string message, float duration)
{
  ToolkitState& state = State();
  state.toast_title = std::move(title);
  state.toast_message = std::move(message);
  state.toast_duration = duration;
  state.toast_start = NowTicks();
}

} // namespace ImGuiFullscreen
