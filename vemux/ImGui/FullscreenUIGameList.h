// The game list window (main window 4): every game of the game list as a grid of cover tiles or as
// a list with an information column, in a sort order the player chooses; with each entry's options
// menu. GS thread; the window holds the game list lock while it draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImVec2;
namespace GameList {
struct Entry;
}

namespace FullscreenUI {

enum GameListView : int32_t
{
  GameListViewGrid = 0,
  GameListViewList = 1,
};

// The values stored in ("UI", "FullscreenUIGameSort").
enum GameListSortKey : int32_t
{
  GameListSortType = 0,
  GameListSortSerial = 1,
  GameListSortTitle = 2,
  GameListSortFileTitle = 3,
  GameListSortCRC = 4,
  GameListSortTimePlayed = 5,
  GameListSortLastPlayed = 6,
  GameListSortSize = 7,
};

void DrawGameListWindow();
// Brings the display order up to date; the caller holds the game list lock.
void SortGameList();
// True when `left` goes before `right`; ties on the key fall to the sort text, and reverse turns
// every step around.
bool CompareGameListEntries(int32_t key, bool reverse, const GameList::Entry* left, const GameList::Entry* right);
void DrawGameGrid(const ImVec2& heading_size);
void DrawGameList(const ImVec2& heading_size);
// The cover (or the type's icon) fitted into a box at the cursor; the cursor ends below the box.
void DrawGameInfoCover(const GameList::Entry* entry, const ImVec2& size);
// The English title when the interface prefers it and the entry has one, else the title.
const std::string& GameListDisplayTitle(const GameList::Entry& entry);

// The options menu of one entry: properties, the starts, its save states and the play-time reset.
void HandleGameListOptions(const GameList::Entry* entry);

namespace Internal {

// The entries in display order as of the last sort; valid under the game list lock.
const std::vector<const GameList::Entry*>& SortedGameList();
// How many times the entries were sorted since the process started.
uint32_t GameListSortCount();

} // namespace Internal

} // namespace FullscreenUI
