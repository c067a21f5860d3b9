#include "vemux/CDVD/FlatFileReader.h"

#include "common/Error.h"
#include "vemux/CDVD/ThreadedFileReader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kChunkShift = 17;
constexpr uint32_t kChunkBytes = 1u << kChunkShift;

} // namespace

FlatFileReader::~FlatFileReader()
{
  CancelAndWait();
}

bool FlatFileReader::OpenImage(std::string path, Error* error)
{
  m_filename = std::move(path);
  m_precache.reset();
  m_file = FileSystem::OpenOwnedReadableFile(m_filename.c_str(), FileSystem::ReadableKind::FileOrBlockDevice, error);
  if (!m_file)
    return false;
  m_file_size = FileSystem::SizeOfOpenFile(m_file.get());
  if (m_file_size <= 0)
  {
    Error::ReportText(error, "Failed to determine file size.");
    m_file.reset();
    m_file_size = 0;
    return false;
  }
  return true;
}

ThreadedFileReader::Chunk FlatFileReader::LocateChunk(uint64_t offset)
{
  if (offset >= static_cast<uint64_t>(m_file_size))
    return {-1, 0, 0};
  return {static_cast<int64_t>(offset >> kChunkShift), offset & ~uint64_t(kChunkBytes - 1),
          static_cast<uint32_t>(std::min<uint64_t>(m_file_size - offset, kChunkBytes))};
}

int FlatFileReader::LoadChunk(void* destination, int64_t chunk_id)
{
  if (chunk_id < 0)
    return -1;
  const uint64_t position = static_cast<uint64_t>(chunk_id) << kChunkShift;
  if (position >= static_cast<uint64_t>(m_file_size))
    return -1;
  const size_t bytes = static_cast<size_t>(std::min<uint64_t>(m_file_size - position, kChunkBytes));
  if (m_precache)
  {
    std::memcpy(destination, m_precache.get() + position, bytes);
    return static_cast<int>(bytes);
  }
  if (!m_file || FileSystem::SeekFile64(m_file.get(), static_cast<int64_t>(position), SEEK_SET) != 0)
    return -1;
  return std::fread(destination, bytes, 1, m_file.get()) == 1 ? static_cast<int>(bytes) : 0;
}

int FlatFileReader::CountBlocks()
{
  return static_cast<int>(m_file_size / m_block_size);
}

bool FlatFileReader::PreloadImage(ProgressCallback* progress, Error* error)
{
  if (!m_file || !CheckPrecacheMemory(static_cast<uint64_t>(m_file_size), error))
    return false;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(m_file_size)]);
  if (!bytes || FileSystem::SeekFile64(m_file.get(), 0, SEEK_SET) != 0)
    return false;
  const uint64_t got = FileSystem::ReadStreamWithProgress(m_file.get(), bytes.get(), static_cast<uint64_t>(m_file_size),
                                                          progress, error, kPrecachePieceBytes);
  if (got != static_cast<uint64_t>(m_file_size))
    return false;
  // Later chunks come from memory.
  m_precache = std::move(bytes);
  m_file.reset();
  return true;
}

void FlatFileReader::CloseImage()
{
  m_file.reset();
  m_file_size = 0;
}
