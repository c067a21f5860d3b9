// The memory card page's card creation: a name entry, the card type and, for a file card, the
// compression question; then the card is created in the memory-card folder. GS thread.
#pragma once

#include "vemux/SIO/MemoryCards.h"

#include <string>

namespace FullscreenUI {

void OpenMemoryCardCreateDialog();
// Creates "name.ps2" (or "name.mcr" for a PS1 card) and reports the outcome in a toast.
void DoCreateMemoryCard(std::string name, MemoryCardType type, MemoryCardFileType file_type, bool compress);

} // namespace FullscreenUI
