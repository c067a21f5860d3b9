// The memory card page's card creation (a name entry, the card type and, for a file card, the
// compression question; then the card is created in the memory-card folder) and its swap of the
// two slots' cards. GS thread.
#pragma once

#include "vemux/SIO/MemoryCards.h"

#include <string>

class SettingsInterface;

namespace FullscreenUI {

void OpenMemoryCardCreateDialog();
// Creates "name.ps2" (or "name.mcr" for a PS1 card) and reports the outcome in a toast.
void DoCreateMemoryCard(std::string name, MemoryCardType type, MemoryCardFileType file_type, bool compress);
// Swaps the cards of slots 1 and 2 in the layer (a slot it does not set has the base layer's card)
// and marks it changed, with a toast; both slots need a card. The settings lock is held.
void SwapMemoryCards(SettingsInterface* layer);

} // namespace FullscreenUI
