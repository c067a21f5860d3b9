// What the game list's own files share: the entries themselves, for code that holds the list lock.
#pragma once

#include "vemux/GameList/GameListEntry.h"

#include <vector>

namespace GameList::Internal {

std::vector<Entry>& Entries();
// Counts a change to the entries; the caller holds the list lock.
void BumpGeneration();

} // namespace GameList::Internal
