// The save-state lists the pause menu, the start-game window and the game list open: a grid of a
// game's states to load, save or delete slot by slot, and the resume prompt of a game started from
// the game list. GS thread unless a function says otherwise.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

class GSTexture;

namespace GameList {
struct Entry;
}

namespace FullscreenUI {

// One listed state: slot 1 to 10, or -1 for the resume state; an empty path is an empty slot. The
// preview is owned; an entry that drops it hands it to the next frame's texture releases, since the
// frame being built may still draw it.
struct SaveSlotEntry
{
  SaveSlotEntry() = default;
  SaveSlotEntry(SaveSlotEntry&& other) noexcept;
  SaveSlotEntry& operator=(SaveSlotEntry&& other) noexcept;
  SaveSlotEntry(const SaveSlotEntry&) = delete;
  SaveSlotEntry& operator=(const SaveSlotEntry&) = delete;
  ~SaveSlotEntry();

  // Hands the preview to the pending releases and forgets it.
  void ReleasePreview();

  std::string title;
  std::string summary;
  std::string path;
  GSTexture* preview_texture = nullptr;
  std::time_t timestamp = 0;
  int32_t slot = 0;
};

// Opens the list of the running game's states for loading or saving; false (with the "No save
// states found." toast) when there is nothing to list, so the caller's window stays.
bool OpenSaveStateSelector(bool loading);
// The load list of a game list entry's states; false without an entry or states.
bool OpenLoadStateSelectorForGame(const std::string& game_path);
// The resume prompt of a game list entry; false without a resume state, changing nothing.
bool OpenLoadStateSelectorForGameResume(const GameList::Entry* entry);
void CloseSaveStateSelector();
void ClearSaveStateEntryList();
// Rebuilds the list for the game and the current mode; returns the entry count.
uint32_t PopulateSaveStateListEntries(const std::string& serial, uint32_t crc);
void InitializePlaceholderSaveStateListEntry(SaveSlotEntry* entry, int32_t slot);
// False (and the entry a placeholder) when the state file does not exist.
bool InitializeSaveStateListEntryFromSerial(SaveSlotEntry* entry, const std::string& serial, uint32_t crc,
                                            int32_t slot, bool backup);

void DrawSaveStateSelector(bool loading);
void DrawResumeStateSelector();

// Posted to the CPU thread: loads the file into the live machine, or boots the list's game from it.
void DoLoadState(std::string path, std::optional<int> slot, bool backup);
// Posted to the CPU thread: saves the running machine into the slot.
void DoSaveState(int slot);

namespace Internal {

struct SaveStateListState
{
  std::vector<SaveSlotEntry> slots;
  bool loading = true;
  bool resuming = false;
  // The game the list belongs to; empty for the running game.
  std::string game_path;
  // The entry whose options pop-up is open, -1 for none.
  int32_t submenu_index = -1;
};

SaveStateListState& SaveStateList();

} // namespace Internal

} // namespace FullscreenUI
