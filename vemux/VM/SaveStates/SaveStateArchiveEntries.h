// What the archive's writer and reader share: the per-unit entries with their freeze in both
// directions, whole-entry reads and the preview entry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class SaveStateBase;
struct StateScreenshot;
struct zip;
struct zip_file;

// One archive entry per memory block or unit.
class BaseSavestateEntry
{
public:
  virtual ~BaseSavestateEntry();
  virtual const char* GetFilename() const = 0;
  // `entry` is null when the archive lacks it.
  virtual bool FreezeIn(zip_file* entry) const = 0;
  virtual bool FreezeOut(SaveStateBase& state) const = 0;
  virtual bool IsRequired() const = 0;
};

namespace SaveState {

// The 14 entries in archive and load order, built on first use and kept to process exit.
const std::vector<std::unique_ptr<BaseSavestateEntry>>& SavestateEntries();
// The entry's bytes to its end; nothing at all when a read fails.
std::vector<uint8_t> ReadWholeEntry(zip_file* entry);
// Encodes the preview as PNG (setting every alpha to 255) and adds it stored.
bool AddScreenshotEntry(zip* archive, StateScreenshot& screenshot);

} // namespace SaveState
