#include "vemux/ImGui/FullscreenUICovers.h"

#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/GameList/GameListCovers.h"
#include "vemux/GameList/GameListEntry.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

std::unordered_map<std::string, std::string>& CoverPaths()
{
  static std::unordered_map<std::string, std::string> paths;
  return paths;
}

} // namespace

ImGuiFullscreen::TextureHandle FullscreenUI::GetGameListCover(const GameList::Entry* entry)
{
  auto& paths = CoverPaths();
  auto found = paths.find(entry->path);
  // A missing cover is remembered too, so the file system is asked once.
  if (found == paths.end())
    found = paths.emplace(entry->path, GameList::CoverImagePathForEntry(entry)).first;
  if (found->second.empty())
    return {};
  return ImGuiFullscreen::RequestTexture(found->second);
}

void FullscreenUI::DrawGameCover(const GameList::Entry* entry, ImDrawList* draw_list, const ImVec2& min,
                                 const ImVec2& max)
{
  if (const ImGuiFullscreen::TextureHandle cover = GetGameListCover(entry))
  {
    const ImVec2 size(static_cast<float>(cover->GetWidth()), static_cast<float>(cover->GetHeight()));
    const ImRect rect = ImGuiFullscreen::FitImageInRect(min, max, size, false);
    draw_list->AddImage(ImGuiFullscreen::TextureRef(cover), rect.Min, rect.Max, ImVec2(0.0f, 0.0f),
                        ImVec2(1.0f, 1.0f));
    return;
  }
  const float side = std::min(max.x - min.x, max.y - min.y);
  // A tile squeezed to nothing shows no icon.
  if (!(side >= 1.0f))
    return;
  const ImRect square = ImGuiFullscreen::FitImageInRect(min, max, ImVec2(side, side), false);
  const char* icon = entry->type == GameList::EntryType::ELF ? "fullscreenui/applications-system.svg"
                                                             : "fullscreenui/media-cdrom.svg";
  const ImGuiFullscreen::TextureHandle texture =
    ImGuiFullscreen::SvgTextureAtSize(icon, ImVec2(square.GetWidth(), square.GetHeight()), 1);
  draw_list->AddImage(ImGuiFullscreen::TextureRef(texture), square.Min, square.Max);
}

void FullscreenUI::InvalidateCoverCache()
{
  MTGS::QueueGSThreadCall(Internal::ClearCoverCache);
}

void FullscreenUI::Internal::ClearCoverCache()
{
  CoverPaths().clear();
}

size_t FullscreenUI::Internal::CoverCacheSize()
{
  return CoverPaths().size();
}
