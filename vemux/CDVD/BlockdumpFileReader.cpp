#include "vemux/CDVD/BlockdumpFileReader.h"

#include "common/Error.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kBlockdumpHeaderBytes = 16;
constexpr size_t kTablePieceBytes = 0x100000;
// A raw sector with its sub-channel data: the largest block a dump is written with.
constexpr uint32_t kLargestBlockBytes = 2448;

bool ReadU32(std::FILE* file, uint32_t* value)
{
  return std::fread(value, 4, 1, file) == 1;
}

} // namespace

BlockdumpFileReader::~BlockdumpFileReader()
{
  CancelAndWait();
}

bool BlockdumpFileReader::OpenImage(std::string path, Error* error)
{
  m_filename = std::move(path);
  m_file = FileSystem::OpenOwnedReadableFile(m_filename.c_str(), FileSystem::ReadableKind::FileOrBlockDevice, error);
  if (!m_file)
    return false;

  const auto fail = [&](std::string message) {
    Error::ReportText(error, std::move(message));
    CloseImage();
    return false;
  };

  char signature[4];
  if (std::fread(signature, 4, 1, m_file.get()) != 1 || std::memcmp(signature, "BDV2", 4) != 0)
    return fail("Block dump signature is invalid.");
  uint32_t block_size, block_count, block_offset;
  if (!ReadU32(m_file.get(), &block_size) || !ReadU32(m_file.get(), &block_count) ||
      !ReadU32(m_file.get(), &block_offset))
    return fail("Failed to read block dump information.");
  // The block size sizes every chunk read, so a damaged one must not drive a huge allocation.
  if (block_size == 0 || block_size > kLargestBlockBytes)
    return fail(fmt::format("Block dump block size {} is not supported.", block_size));

  m_header_block_size = block_size;
  m_header_block_count = block_count;
  m_header_block_offset = static_cast<int32_t>(block_offset);
  m_block_size = block_size;

  const int64_t file_size = FileSystem::SizeOfOpenFile(m_file.get());
  if (file_size < kBlockdumpHeaderBytes || FileSystem::SeekFile64(m_file.get(), kBlockdumpHeaderBytes, SEEK_SET) != 0)
    return fail("Failed to seek to block dump data.");
  ReadSectorTable(file_size);
  return true;
}

void BlockdumpFileReader::ReadSectorTable(int64_t file_size)
{
  const uint64_t record_bytes = uint64_t(m_header_block_size) + 4;
  const uint64_t records = (static_cast<uint64_t>(file_size) - kBlockdumpHeaderBytes) / record_bytes;
  m_sector_index.clear();
  m_sector_index.reserve(static_cast<size_t>(records));

  // The file is read in pieces; a record's sector number may straddle two of them.
  std::vector<uint8_t> piece(kTablePieceBytes);
  uint64_t piece_start = kBlockdumpHeaderBytes;
  uint64_t next_record = kBlockdumpHeaderBytes;
  uint8_t number[4];
  uint32_t have = 0;
  while (m_sector_index.size() < records)
  {
    const size_t got = std::fread(piece.data(), 1, piece.size(), m_file.get());
    if (got == 0)
      break;
    const uint64_t piece_end = piece_start + got;
    while (m_sector_index.size() < records)
    {
      const uint64_t at = next_record + have;
      if (at >= piece_end)
        break;
      const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(4 - have, piece_end - at));
      std::memcpy(number + have, piece.data() + (at - piece_start), take);
      have += take;
      if (have == 4)
      {
        uint32_t sector;
        std::memcpy(&sector, number, 4);
        m_sector_index.emplace_back(sector, static_cast<uint32_t>(m_sector_index.size()));
        have = 0;
        next_record += record_bytes;
      }
    }
    piece_start = piece_end;
  }

  std::sort(m_sector_index.begin(), m_sector_index.end());
}

ThreadedFileReader::Chunk BlockdumpFileReader::LocateChunk(uint64_t offset)
{
  if (m_header_block_size == 0)
    return {-1, 0, 0};
  const uint64_t id = offset / m_header_block_size;
  return {static_cast<int64_t>(id), id * m_header_block_size, m_header_block_size};
}

int BlockdumpFileReader::LoadChunk(void* destination, int64_t chunk_id)
{
  if (m_sector_index.empty() || !m_file || chunk_id < 0)
    return -1;
  const uint32_t sector = static_cast<uint32_t>(chunk_id);
  const auto found = std::lower_bound(m_sector_index.begin(), m_sector_index.end(), std::make_pair(sector, 0u));
  if (found == m_sector_index.end() || found->first != sector)
    return -1;
  // Records are laid out at the current block size. A chunk is never longer than the header's
  // block size, so no more is read even when probing asks for larger blocks.
  const uint64_t position = kBlockdumpHeaderBytes + 4 + uint64_t(found->second) * (uint64_t(m_block_size) + 4);
  const uint32_t bytes = std::min(m_block_size, m_header_block_size);
  if (FileSystem::SeekFile64(m_file.get(), static_cast<int64_t>(position), SEEK_SET) != 0 ||
      std::fread(destination, bytes, 1, m_file.get()) != 1)
    return 0;
  return static_cast<int>(bytes);
}

int BlockdumpFileReader::CountBlocks()
{
  return static_cast<int>(m_header_block_count);
}

void BlockdumpFileReader::CloseImage()
{
  m_file.reset();
  m_sector_index.clear();
  m_header_block_size = 0;
  m_header_block_count = 0;
}
