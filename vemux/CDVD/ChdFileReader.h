#pragma once

#include "vemux/CDVD/ThreadedFileReader.h"

#include <optional>

struct _chd_file;

// Reads CHD images through libchdr. A chunk is one hunk; the reader's internal block size is the
// CHD's unit size (2448 bytes on a CD: the sector and its sub-channel data), so that only the
// sector part of each unit is delivered.
class ChdFileReader final : public ThreadedFileReader
{
public:
  ChdFileReader() = default;
  ~ChdFileReader() override;

  Chunk LocateChunk(uint64_t offset) override;
  int LoadChunk(void* destination, int64_t chunk_id) override;
  int CountBlocks() override;

  // Frames of track 1 (with its pregap and postgap) from the CD track metadata; no value when
  // the CHD has none or it cannot be parsed.
  std::optional<uint64_t> ParseTrackList();

protected:
  bool OpenImage(std::string path, Error* error) override;
  bool PreloadImage(ProgressCallback* progress, Error* error) override;
  void CloseImage() override;

private:
  _chd_file* m_chd = nullptr;
  uint64_t m_image_size = 0;
  uint32_t m_hunk_size = 0;
};
