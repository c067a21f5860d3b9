// Save-state slots: saving the running machine into a numbered slot or a file (the archive
// optionally written on a zip thread while the game goes on), with backups of the previous file,
// and loading a slot or a file with the checks that protect the user's data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Error;
struct StateArchiveImage;
struct StateScreenshot;

namespace VMManager {

using SaveStateErrorCallback = std::function<void(const std::string& message)>;

bool SaveStateExists(const std::string& serial, uint32_t crc, int32_t slot);
void SaveStateToSlot(int32_t slot, bool zip_on_thread, SaveStateErrorCallback callback);
// `slot` names the slot in messages; -1 for none.
void SaveStateToFile(const std::string& path, int32_t slot, bool zip_on_thread, bool backup_old_file,
                     SaveStateErrorCallback callback);
bool RestoreStateFromSlot(int32_t slot, bool backup, Error* error);
// A failed load resets the machine.
bool RestoreStateFromFile(const std::string& path, Error* error);

namespace Internal {

// The load itself, without the hardcore-mode and memory-card checks.
bool LoadStateFile(const std::string& path, Error* error);
void ZipSaveState(std::unique_ptr<StateArchiveImage> image, std::unique_ptr<StateScreenshot> screenshot,
                  const std::string& path, int32_t slot, const SaveStateErrorCallback& callback);
// Joins every zip thread, so each archive started before is complete on disk.
void WaitForSaveStateThreads();

} // namespace Internal

} // namespace VMManager
