// What the game list's own files share: the entries themselves, for code that holds the list lock.
#pragma once

#include "vemux/GameList/GameListEntry.h"

#include <vector>

namespace GameList::Internal {

std::vector<Entry>& Entries();

} // namespace GameList::Internal
