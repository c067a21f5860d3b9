// Save states on disk: the running machine captured into an in-memory image, the image and a
// preview picture written as a zip archive, an archive read back into the machine, and the
// preview read alone for lists of slots.
#pragma once

#include "vemux/State/SaveState.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Error;
class StateWrapper;

struct StateArchiveEntry
{
  std::string name;
  uint32_t data_offset;
  uint32_t data_size;
};

// The entries in archive order and their bytes back to back.
struct StateArchiveImage
{
  std::vector<StateArchiveEntry> entries;
  std::vector<uint8_t> data;
};

// Row-major pixels, each four bytes in memory order red, green, blue, alpha.
struct StateScreenshot
{
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
};

// Where save states reach the units whose state lives outside the internal-structures stream, and
// the memory cards and input recording around a save or load. The defaults: the GS through the GS
// thread's freeze command; the sound unit's own freeze; the USB host's controller; pads with nothing
// to save; achievements and input recording inactive; the memory cards' reminder. Tests install
// their own.
class SaveStateArchiveLinks
{
public:
  virtual ~SaveStateArchiveLinks();

  // The freeze-callback form: 0 is success; QuerySize fills the block's size.
  virtual int32_t FreezeSpu2(FreezeAction action, FreezeBlock* block);
  virtual int32_t FreezeGs(FreezeAction action, FreezeBlock* block);
  virtual bool FreezeUsb(StateWrapper& sw);
  virtual bool FreezePads(StateWrapper& sw);
  virtual bool AchievementsActive();
  // Appends the achievements runtime's state to the stream; false on failure.
  virtual bool SaveAchievements(SaveStateBase& state);
  virtual void LoadAchievements(const std::vector<uint8_t>& data);
  // Reminds the user to save in the game when the memory cards were not written for long.
  virtual void MemoryCardSaveReminder();
  virtual bool InputRecordingActive();
  virtual void InputRecordingHandleLoadedState();
};

namespace SaveState {

// The version entry's and the internal structures' names.
inline constexpr const char* kVersionEntryName = "VEMUX Savestate Version.id";
inline constexpr const char* kInternalStructuresEntryName = "VEMUX Internal Structures.dat";
inline constexpr const char* kScreenshotEntryName = "Screenshot.png";
// The largest preview a reader accepts; the capture is 640 x 480.
inline constexpr uint32_t kMaxScreenshotSide = 4096;

// Null restores the defaults.
void SetArchiveLinks(SaveStateArchiveLinks* links);
SaveStateArchiveLinks& ArchiveLinks();

// The names of the 14 per-unit entries, in archive and load order.
std::vector<std::string> SavestateEntryNames();

std::unique_ptr<StateArchiveImage> CaptureMachineState(Error* error);
// Null when the GS gives no picture.
std::unique_ptr<StateScreenshot> CaptureScreenshot();
// Frees the image and the screenshot on every path; touches no machine state.
bool WriteArchive(std::unique_ptr<StateArchiveImage> image, std::unique_ptr<StateScreenshot> screenshot,
                  const std::string& path, Error* error);
bool LoadFromArchive(const std::string& path, Error* error);
bool ReadScreenshotFromFile(const std::string& path, uint32_t* width, uint32_t* height,
                            std::vector<uint32_t>* pixels);

void ReportLoadErrorOnScreen(std::string_view message, std::optional<int32_t> slot, bool backup);
void ReportSaveErrorOnScreen(std::string_view message, std::optional<int32_t> slot);

} // namespace SaveState
