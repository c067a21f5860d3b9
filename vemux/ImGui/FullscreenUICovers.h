// Game covers: the cover-path cache (a game's path to its cover image path, empty when it has
// none) and the drawing of a game list entry's cover into a rectangle. GS thread unless a
// function says otherwise.
#pragma once

#include "vemux/ImGui/ImGuiFullscreen.h"

#include <cstddef>

struct ImDrawList;
namespace GameList {
struct Entry;
}

namespace FullscreenUI {

// The entry's cover texture (the placeholder until it has loaded), or none without a cover image.
// The file system is asked once per entry until the cache is emptied.
ImGuiFullscreen::TextureHandle GetGameListCover(const GameList::Entry* entry);
// The cover, fitted into the rectangle; without one the entry type's icon in a centred square.
void DrawGameCover(const GameList::Entry* entry, ImDrawList* draw_list, const ImVec2& min, const ImVec2& max);
// Any thread: queues the emptying of the cover-path cache to the GS thread.
void InvalidateCoverCache();

namespace Internal {

// Empties the cover-path cache now.
void ClearCoverCache();
size_t CoverCacheSize();

} // namespace Internal

} // namespace FullscreenUI
