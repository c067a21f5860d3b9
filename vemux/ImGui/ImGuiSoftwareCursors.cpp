// The five software mouse cursors: images loaded into device textures and drawn over everything.
#include "vemux/ImGui/ImGuiManagerState.h"

#include "common/Image.h"
#include "common/Logger.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include <imgui.h>

#include <cmath>

namespace ImGuiManager::Internal {
namespace {

// There is no CPU thread to hand work to in this library: the work runs on the calling thread.
void RunOnCPUThreadInline(void (*work)())
{
  LogVerbose("No CPU thread runs in this library; updating the host mouse mode on the GS thread.");
  work();
}

bool CursorTexturesAllowed()
{
  return g_active_gs_device != nullptr && ImGui::GetCurrentContext() != nullptr;
}

} // namespace

void UpdateSoftwareCursorTexture(uint32_t index)
{
  SoftwareCursor& cursor = State().cursors[index];
  if (cursor.image_path.empty())
  {
    cursor.texture.reset();
    return;
  }

  RGBA8Image image;
  if (!image.LoadFile(cursor.image_path.c_str()) || image.GetWidth() == 0 || image.GetHeight() == 0)
  {
    Logger::FormatAndWrite(3, 12, "Failed to load software cursor {} image '{}'", index, cursor.image_path);
    return;
  }
  const uint32_t width = image.GetWidth();
  const uint32_t height = image.GetHeight();
  GSTexture* texture = g_active_gs_device
                           ? g_active_gs_device->GetPooledTexture(static_cast<int32_t>(width),
                                                                  static_cast<int32_t>(height), 1,
                                                                  GSTextureFormat::Color, false)
                           : nullptr;
  const GSRect rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  if (!texture || texture->GetWidth() != static_cast<int32_t>(width) ||
      texture->GetHeight() != static_cast<int32_t>(height) ||
      !texture->Upload(rect, image.GetPixels().data(), width * 4u, 0))
  {
    if (texture)
      g_active_gs_device->ReturnToPool(texture);
    Logger::FormatAndWrite(3, 12, "Failed to upload {}x{} software cursor {} image '{}'", width, height, index,
                           cursor.image_path);
    return;
  }
  cursor.texture.reset(texture);

  const float scale = State().global_scale * cursor.scale;
  cursor.half_extent[0] = std::ceil(scale * static_cast<float>(width)) * 0.5f;
  cursor.half_extent[1] = std::ceil(scale * static_cast<float>(height)) * 0.5f;
}

void ReleaseSoftwareCursorTextures()
{
  for (SoftwareCursor& cursor : State().cursors)
    cursor.texture.reset();
}

void DrawSoftwareCursors()
{
  ManagerState& state = State();
  for (uint32_t i = 0; i < kSoftwareCursorCount; i++)
  {
    const SoftwareCursor& cursor = state.cursors[i];
    if (!cursor.texture)
      continue;
    ImVec2 centre(cursor.position[0], cursor.position[1]);
    if (i == 0)
    {
      if (state.input_hooks.pointer_position)
        state.input_hooks.pointer_position(0, &centre.x, &centre.y);
      else
        centre = ImGui::GetIO().MousePos;
    }
    ImGui::GetForegroundDrawList()->AddImage(
        ImTextureRef(static_cast<ImTextureID>(cursor.texture->GetUIHandle())),
        ImVec2(centre.x - cursor.half_extent[0], centre.y - cursor.half_extent[1]),
        ImVec2(centre.x + cursor.half_extent[0], centre.y + cursor.half_extent[1]), ImVec2(0.0f, 0.0f),
        ImVec2(1.0f, 1.0f), cursor.color);
  }
}

} // namespace ImGuiManager::Internal

using namespace ImGuiManager::Internal;

bool ImGuiManager::HasSoftwareCursor(uint32_t index)
{
  return index < kSoftwareCursorCount && !State().cursors[index].image_path.empty();
}

void ImGuiManager::SetSoftwareCursor(uint32_t index, std::string image_path, float scale, uint32_t color)
{
  if (index >= kSoftwareCursorCount)
    return;
  MTGS::QueueGSThreadCall([index, image_path = std::move(image_path), scale, color]() mutable {
    ManagerState& state = State();
    SoftwareCursor& cursor = state.cursors[index];
    cursor.color = color | 0xFF000000u;
    if (cursor.image_path == image_path && cursor.scale == scale)
      return;
    const bool had_image = !cursor.image_path.empty();
    cursor.image_path = std::move(image_path);
    cursor.scale = scale;
    if (CursorTexturesAllowed())
      UpdateSoftwareCursorTexture(index);
    if (index == 0 && had_image != !cursor.image_path.empty() && state.input_hooks.update_host_mouse_mode)
      RunOnCPUThreadInline(state.input_hooks.update_host_mouse_mode);
  });
}

void ImGuiManager::SetSoftwareCursorPosition(uint32_t index, float x, float y)
{
  if (index == 0 || index >= kSoftwareCursorCount)
    return;
  State().cursors[index].position[0] = x;
  State().cursors[index].position[1] = y;
}
