#include "WindowFrames.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex s_frames_mutex;
std::condition_variable s_frame_begun;
uint64_t s_frames_begun = 0;

void CountFrame(ImGuiContext*, ImGuiContextHook*)
{
  {
    std::lock_guard lock(s_frames_mutex);
    s_frames_begun++;
  }
  s_frame_begun.notify_all();
}

} // namespace

int HookedFrameNumber()
{
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context)
    return 0;
  if (std::none_of(context->Hooks.begin(), context->Hooks.end(),
                   [](const ImGuiContextHook& hook) { return hook.Callback == CountFrame; }))
  {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePost;
    hook.Callback = CountFrame;
    ImGui::AddContextHook(context, &hook);
  }
  return ImGui::GetFrameCount();
}

uint64_t FramesBegun()
{
  std::lock_guard lock(s_frames_mutex);
  return s_frames_begun;
}

void WaitForFrameAfter(uint64_t seen, std::chrono::milliseconds limit)
{
  std::unique_lock lock(s_frames_mutex);
  s_frame_begun.wait_for(lock, limit, [seen] { return s_frames_begun != seen; });
}
