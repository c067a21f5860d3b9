// An open input recording file: 561 header bytes this system leaves alone, the total frames at
// 561, the undo count at 565, one byte left alone, then from 570 a frame of two 18-byte port
// records per emulated frame. Integers are little-endian.
#pragma once

#include "common/FileSystem.h"
#include "vemux/Recording/PadSnapshot.h"

#include <cstdint>
#include <optional>
#include <string>

class Error;

class RecordingFile
{
public:
  static constexpr int64_t kTotalFramesOffset = 561;
  static constexpr int64_t kUndoCountOffset = 565;
  static constexpr int64_t kFramesOffset = 570;
  static constexpr int64_t kFrameSize = 2 * PadSnapshot::kRecordSize;

  // Opens an existing recording for reading and writing and takes its two counters; false with
  // the reason when it cannot be opened or is shorter than its counters.
  bool openExisting(const std::string& path, Error* error);
  // With a file open: closes it and forgets its name; the counters stay. False without one.
  bool close();

  const std::string& path() const { return m_path; }
  uint32_t frameTotal() const { return m_total_frames; }
  uint32_t undoTotal() const { return m_undo_count; }

  // With a file open, stores the total in the file; the overlay texts follow.
  void storeFrameTotal(uint32_t frames);
  // Counts one undo, in the file too when one is open.
  void countUndo();

  // Nothing without a file, past its end or on a failed seek.
  std::optional<PadSnapshot> readPadFrame(uint32_t frame, uint32_t port, uint32_t slot);
  // False without a file or on a failed seek or write; a record written part-way stays so.
  bool writePadFrame(uint32_t frame, const PadSnapshot& snapshot);

  static int64_t recordOffset(uint32_t frame, uint32_t port)
  {
    return kFramesOffset + kFrameSize * frame + PadSnapshot::kRecordSize * static_cast<int64_t>(port);
  }

private:
  // Writes a counter at its offset; a failure is logged through the recording log.
  bool storeCounter(int64_t offset, uint32_t value, const char* what);

  std::string m_path;
  FileSystem::OwnedFile m_file;
  uint32_t m_total_frames = 0;
  uint32_t m_undo_count = 0;
};
