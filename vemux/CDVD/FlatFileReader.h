#pragma once

#include "vemux/CDVD/ThreadedFileReader.h"

#include "common/FileSystem.h"

#include <memory>

// Reads a plain image file in chunks of 128 KiB, from the file or from memory after a precache.
class FlatFileReader final : public ThreadedFileReader
{
public:
  FlatFileReader() = default;
  ~FlatFileReader() override;

  Chunk LocateChunk(uint64_t offset) override;
  int LoadChunk(void* destination, int64_t chunk_id) override;
  int CountBlocks() override;

protected:
  bool OpenImage(std::string path, Error* error) override;
  bool PreloadImage(ProgressCallback* progress, Error* error) override;
  void CloseImage() override;

private:
  FileSystem::OwnedFile m_file;
  std::unique_ptr<uint8_t[]> m_precache;
  int64_t m_file_size = 0;
};
