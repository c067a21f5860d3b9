#pragma once

#include "common/FileSystem.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes the sectors a drive reads: a block dump (version 2) or a plain image (any other version).
class OutputIsoFile
{
public:
  OutputIsoFile() = default;
  ~OutputIsoFile();
  OutputIsoFile(const OutputIsoFile&) = delete;
  OutputIsoFile& operator=(const OutputIsoFile&) = delete;

  bool Create(std::string path, uint32_t version);
  void WriteHeader(int32_t blockofs, uint32_t blocksize, uint32_t blocks);
  // Writes blocksize bytes from `raw_sector` + blockofs as `sector`; a block dump records each
  // sector once.
  void WriteSector(const uint8_t* raw_sector, uint32_t sector);
  void WriteBytes(const void* data, size_t size);
  void Close();

  bool IsOpen() const { return m_file != nullptr; }
  uint32_t GetBlockSize() const { return m_blocksize; }

private:
  void ZeroLayout();

  std::string m_filename;
  uint32_t m_version = 0;
  int32_t m_offset = 0;
  int32_t m_blockofs = 0;
  uint32_t m_blocksize = 0;
  uint32_t m_blocks = 0;
  // Bit n is set once sector n has been written to a block dump.
  std::vector<bool> m_dumped_sectors;
  FileSystem::OwnedFile m_file;
};
