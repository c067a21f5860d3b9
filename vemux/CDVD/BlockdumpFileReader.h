#pragma once

#include "vemux/CDVD/ThreadedFileReader.h"

#include "common/FileSystem.h"

#include <utility>
#include <vector>

// Reads a block dump ("BDV2"): the sectors a drive read from a disc, each recorded once as a
// sector number followed by the sector's data. Sectors that were never read are absent.
class BlockdumpFileReader final : public ThreadedFileReader
{
public:
  BlockdumpFileReader() = default;
  ~BlockdumpFileReader() override;

  Chunk LocateChunk(uint64_t offset) override;
  int LoadChunk(void* destination, int64_t chunk_id) override;
  int CountBlocks() override;

protected:
  bool OpenImage(std::string path, Error* error) override;
  void CloseImage() override;

private:
  void ReadSectorTable(int64_t file_size);

  FileSystem::OwnedFile m_file;
  uint32_t m_header_block_size = 0;
  uint32_t m_header_block_count = 0;
  int32_t m_header_block_offset = 0;
  // (sector, record index) of every record, sorted, so that the first record of a sector is
  // found quickly.
  std::vector<std::pair<uint32_t, uint32_t>> m_sector_index;
};
