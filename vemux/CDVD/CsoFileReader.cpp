#include "vemux/CDVD/CsoFileReader.h"

#include "common/Error.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "vemux/CDVD/ThreadedFileReader.h"

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kCsoHeaderBytes = 24;
constexpr uint32_t kMinimumReadBuffer = 0x40000;
// Every chunk load sizes a cache buffer by the frame size, and the index shift pads the read
// buffer; beyond these no image is made, so a larger value is damage.
constexpr uint32_t kLargestFrameSize = 0x1000000;
constexpr uint32_t kLargestIndexShift = 16;
constexpr uint32_t kStoredBit = 0x80000000u;
constexpr size_t kStreamBufferBytes = 0x40000;

uint32_t LowBits(uint32_t entry)
{
  return entry & ~kStoredBit;
}

uint32_t ReadU32(const uint8_t* bytes)
{
  uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

} // namespace

CsoFileReader::CsoFileReader() : m_inflate(std::make_unique<z_stream_s>())
{
}

CsoFileReader::~CsoFileReader()
{
  CancelAndWait();
  if (m_inflate_ready)
    inflateEnd(m_inflate.get());
}

bool CsoFileReader::OpenImage(std::string path, Error* error)
{
  CloseImage();
  m_filename = std::move(path);
  m_file = FileSystem::OpenOwnedReadableFile(m_filename.c_str(), FileSystem::ReadableKind::FileOrBlockDevice, error);
  if (!m_file)
    return false;
  // Frames of a few KiB each: a larger stream buffer turns many small reads into few.
  if (!m_stream_buffer)
    m_stream_buffer = std::make_unique<char[]>(kStreamBufferBytes);
  std::setvbuf(m_file.get(), m_stream_buffer.get(), _IOFBF, kStreamBufferBytes);
  m_file_position = -1;
  if (ReadHeader(error) && InitBuffers(error))
    return true;
  CloseImage();
  return false;
}

bool CsoFileReader::ReadHeader(Error* error)
{
  uint8_t header[kCsoHeaderBytes];
  if (FileSystem::SeekFile64(m_file.get(), m_data_offset, SEEK_SET) != 0 ||
      std::fread(header, 1, kCsoHeaderBytes, m_file.get()) != kCsoHeaderBytes)
  {
    Error::ReportText(error, "Failed to read CSO file header.");
    return false;
  }
  if (!ValidateHeader(header, error))
    return false;
  m_frame_size = ReadU32(header + 16);
  m_frame_shift = static_cast<uint8_t>(std::countr_zero(m_frame_size));
  m_index_shift = header[21];
  std::memcpy(&m_total_size, header + 8, 8);
  m_uses_lz4 = header[0] == 'Z';
  return true;
}

bool CsoFileReader::ValidateHeader(const uint8_t* header, Error* error)
{
  if ((header[0] != 'C' && header[0] != 'Z') || std::memcmp(header + 1, "ISO", 3) != 0)
  {
    Error::ReportText(error, "File is not a CSO or ZSO.");
    return false;
  }
  if (header[20] >= 2)
  {
    Error::ReportText(error, "Only CSOv1 files are supported.");
    return false;
  }
  const uint32_t frame_size = ReadU32(header + 16);
  if (!std::has_single_bit(frame_size) && frame_size != 0)
  {
    Error::ReportText(error, "CSO frame size must be a power of two.");
    return false;
  }
  if (frame_size < 2048)
  {
    Error::ReportText(error, "CSO frame size must be at least one sector.");
    return false;
  }
  if (frame_size > kLargestFrameSize)
  {
    Error::ReportText(error, "CSO frame size is too large.");
    return false;
  }
  if (header[21] > kLargestIndexShift)
  {
    Error::ReportText(error, "CSO index shift is too large.");
    return false;
  }
  return true;
}

bool CsoFileReader::InitBuffers(Error* error)
{
  const uint64_t frames = (m_total_size + m_frame_size - 1) / m_frame_size;
  // The index must lie in the file before it is allocated; it is also the only way to tell how
  // large a damaged total size claims the image to be.
  const int64_t file_size = FileSystem::SizeOfOpenFile(m_file.get());
  if (file_size < 0 || frames >= UINT32_MAX ||
      kCsoHeaderBytes + (frames + 1) * 4 > static_cast<uint64_t>(file_size))
  {
    Error::ReportText(error, "Unable to read index data from CSO.");
    return false;
  }

  m_read_buffer.assign(std::max<uint32_t>(m_frame_size + (1u << m_index_shift), kMinimumReadBuffer), 0);
  m_index.assign(static_cast<size_t>(frames) + 1, 0);
  if (std::fread(m_index.data(), 4, m_index.size(), m_file.get()) != m_index.size())
  {
    Error::ReportText(error, "Unable to read index data from CSO.");
    return false;
  }
  // Frames are stored one after the other, so positions never go back.
  for (size_t i = 1; i < m_index.size(); i++)
  {
    if (LowBits(m_index[i]) < LowBits(m_index[i - 1]))
    {
      Error::ReportText(error, "CSO index is damaged.");
      return false;
    }
  }

  if (!m_uses_lz4)
  {
    std::memset(m_inflate.get(), 0, sizeof(z_stream_s));
    if (inflateInit2(m_inflate.get(), -15) != Z_OK)
    {
      Error::ReportText(error, "Unable to initialize zlib for CSO decompression.");
      return false;
    }
    m_inflate_ready = true;
  }
  return true;
}

ThreadedFileReader::Chunk CsoFileReader::LocateChunk(uint64_t offset)
{
  if (offset >= m_total_size || m_frame_size == 0)
    return {-1, 0, 0};
  const uint64_t id = offset >> m_frame_shift;
  return {static_cast<int64_t>(id), id << m_frame_shift, m_frame_size};
}

int64_t CsoFileReader::DecodeFrame(const uint8_t* input, uint32_t input_bytes, void* destination)
{
  if (m_uses_lz4)
  {
    return LZ4_decompress_safe_partial(reinterpret_cast<const char*>(input), static_cast<char*>(destination),
                                       static_cast<int>(input_bytes), static_cast<int>(m_frame_size),
                                       static_cast<int>(m_frame_size));
  }
  z_stream_s& stream = *m_inflate;
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = input_bytes;
  stream.next_out = static_cast<Bytef*>(destination);
  stream.avail_out = m_frame_size;
  const int status = inflate(&stream, Z_FINISH);
  const int64_t decoded = status == Z_STREAM_END ? static_cast<int64_t>(stream.total_out) : -1;
  inflateReset(&stream);
  return decoded;
}

bool CsoFileReader::DecodedWholeFrame(int64_t chunk_id, int64_t decoded) const
{
  // Only the image's last frame may end early, where the image ends.
  const uint64_t left = m_total_size - (static_cast<uint64_t>(chunk_id) << m_frame_shift);
  return decoded == m_frame_size || (left < m_frame_size && decoded == static_cast<int64_t>(left));
}

int64_t CsoFileReader::ReadAt(uint64_t position, void* destination, uint64_t bytes)
{
  if (static_cast<int64_t>(position) != m_file_position &&
      FileSystem::SeekFile64(m_file.get(), static_cast<int64_t>(position), SEEK_SET) != 0)
  {
    m_file_position = -1;
    return -1;
  }
  const size_t got = std::fread(destination, 1, static_cast<size_t>(bytes), m_file.get());
  m_file_position = got == bytes ? static_cast<int64_t>(position + got) : -1;
  return static_cast<int64_t>(got);
}

int CsoFileReader::LoadChunk(void* destination, int64_t chunk_id)
{
  if (chunk_id < 0 || static_cast<uint64_t>(chunk_id) + 1 >= m_index.size())
    return -1;
  const uint32_t entry = m_index[static_cast<size_t>(chunk_id)];
  const uint32_t next = m_index[static_cast<size_t>(chunk_id) + 1];
  const uint64_t position = uint64_t(LowBits(entry)) << m_index_shift;
  const uint64_t stored_length = uint64_t(LowBits(next) - LowBits(entry)) << m_index_shift;

  if (entry & kStoredBit)
  {
    if (m_precache)
    {
      if (position >= m_precache_size)
        return 0;
      const uint64_t bytes = std::min<uint64_t>({m_frame_size, stored_length, m_precache_size - position});
      std::memcpy(destination, m_precache.get() + position, static_cast<size_t>(bytes));
      return static_cast<int>(bytes);
    }
    const int64_t got = ReadAt(position, destination, m_frame_size);
    if (got < 0)
    {
      Logger::FormatAndWrite(3, kLogErrorColor, "Unable to seek to uncompressed CSO data.");
      return 0;
    }
    return static_cast<int>(got);
  }

  // Only a damaged index gives a frame more stored bytes than a frame and its padding.
  if (stored_length > m_read_buffer.size() && !m_precache)
  {
    Logger::FormatAndWrite(3, kLogErrorColor, "CSO frame {} is larger than a frame can be.", chunk_id);
    return 0;
  }

  const uint8_t* input;
  uint32_t input_bytes;
  if (m_precache)
  {
    if (position >= m_precache_size)
      return 0;
    input = m_precache.get() + position;
    input_bytes = static_cast<uint32_t>(std::min<uint64_t>(stored_length, m_precache_size - position));
  }
  else
  {
    const int64_t got = ReadAt(position, m_read_buffer.data(), stored_length);
    if (got < 0)
    {
      Logger::FormatAndWrite(3, kLogErrorColor, "Unable to seek to compressed CSO data.");
      return 0;
    }
    input = m_read_buffer.data();
    input_bytes = static_cast<uint32_t>(got);
  }

  const int64_t decoded = DecodeFrame(input, input_bytes, destination);
  if (!DecodedWholeFrame(chunk_id, decoded))
  {
    Logger::FormatAndWrite(3, kLogErrorColor, "Unable to decompress CSO frame using {}", m_uses_lz4 ? "lz4" : "zlib");
    return 0;
  }
  return static_cast<int>(decoded);
}

int CsoFileReader::CountBlocks()
{
  if (m_total_size <= m_data_offset || m_block_size == 0)
    return 0;
  return static_cast<int>((m_total_size - m_data_offset) / m_block_size);
}

bool CsoFileReader::PreloadImage(ProgressCallback* progress, Error* error)
{
  if (!m_file)
    return false;
  const int64_t size = FileSystem::SizeOfOpenFile(m_file.get());
  if (size < 0 || !CheckPrecacheMemory(static_cast<uint64_t>(size), error))
    return false;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!bytes || FileSystem::SeekFile64(m_file.get(), 0, SEEK_SET) != 0)
    return false;
  if (FileSystem::ReadStreamWithProgress(m_file.get(), bytes.get(), static_cast<uint64_t>(size), progress, error,
                                         kPrecachePieceBytes) != static_cast<uint64_t>(size))
    return false;
  // Later frames come from memory.
  m_precache = std::move(bytes);
  m_precache_size = static_cast<uint64_t>(size);
  m_read_buffer.clear();
  m_read_buffer.shrink_to_fit();
  m_file.reset();
  return true;
}

void CsoFileReader::CloseImage()
{
  m_filename.clear();
  m_file.reset();
  m_precache.reset();
  m_precache_size = 0;
  if (m_inflate_ready)
  {
    inflateEnd(m_inflate.get());
    m_inflate_ready = false;
  }
  m_read_buffer.clear();
  m_read_buffer.shrink_to_fit();
  m_index.clear();
  m_index.shrink_to_fit();
}
