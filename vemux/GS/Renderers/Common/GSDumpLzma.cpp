#include "vemux/GS/Renderers/Common/GSDumpReaders.h"

#include "common/Assertions.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "vemux/Host/Host.h"

#include <fmt/format.h>
#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kLookaheadSize = 0x40000;
constexpr size_t kBufferStep = 0x20000;
// The index's block sizes size the buffers, so a size no block can have is damage. LZMA2 packs at
// most about 7,700 bytes into one (a run of one byte value); beyond that, a block larger than any
// dump a machine can hold in memory is refused too.
constexpr uint64_t kMostDecodedBytesPerPackedByte = 16384;
constexpr uint64_t kLargestDecodedBlock = uint64_t{2} << 30;

size_t RoundUpToStep(uint64_t size)
{
  return static_cast<size_t>((size + kBufferStep - 1) / kBufferStep * kBufferStep);
}

// Grows a buffer without value-initialising it twice; false (reported) when memory runs out.
bool GrowBuffer(std::vector<uint8_t>& buffer, uint64_t size)
{
  if (buffer.size() >= size)
    return true;
  if (size > buffer.max_size())
  {
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "Memory allocation failed.");
    return false;
  }
  try
  {
    buffer.resize(RoundUpToStep(size));
  }
  catch (const std::bad_alloc&)
  {
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "Memory allocation failed.");
    return false;
  }
  return true;
}

bool BlockSizesArePossible(uint64_t packed_size, uint64_t decoded_size)
{
  return decoded_size <= kLargestDecodedBlock && decoded_size <= packed_size * kMostDecodedBytesPerPackedByte;
}

void ReportOpenError(Error* error, std::string_view text, int code)
{
  Error::ReportText(error, fmt::format(fmt::runtime(Host::LookupTranslationAsString("GSDumpLzma", text)), code));
}

} // namespace

bool GSDumpLzma::Open(std::FILE* file, Error* error)
{
  m_file = file;
  const int64_t file_size = FileSystem::SizeOfOpenFile(file);

  // The index at the end of each stream lists the blocks with their offsets and sizes.
  std::vector<uint8_t> lookahead(kLookaheadSize);
  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_index* index = nullptr;
  lzma_ret ret = file_size < 0 ? LZMA_PROG_ERROR
                               : lzma_file_info_decoder(&stream, &index, UINT64_MAX, static_cast<uint64_t>(file_size));
  if (ret == LZMA_OK && std::fseek(file, 0, SEEK_SET) != 0)
    ret = LZMA_PROG_ERROR;
  while (ret == LZMA_OK)
  {
    if (stream.avail_in == 0)
    {
      stream.next_in = lookahead.data();
      stream.avail_in = std::fread(lookahead.data(), 1, lookahead.size(), file);
    }
    ret = lzma_code(&stream, LZMA_RUN);
    if (ret == LZMA_SEEK_NEEDED)
    {
      stream.avail_in = 0;
      ret = std::fseek(file, static_cast<long>(stream.seek_pos), SEEK_SET) == 0 ? LZMA_OK : LZMA_PROG_ERROR;
    }
  }
  lzma_end(&stream);
  if (ret != LZMA_STREAM_END)
  {
    lzma_index_end(index, nullptr);
    ReportOpenError(error, "Xzs_ReadBackward() failed: {}.", static_cast<int>(ret));
    return false;
  }

  lzma_index_iter iter;
  lzma_index_iter_init(&iter, index);
  while (!lzma_index_iter_next(&iter, LZMA_INDEX_ITER_NONEMPTY_BLOCK))
  {
    Block block;
    block.file_offset = iter.block.compressed_file_offset;
    block.decoded_start = iter.block.uncompressed_file_offset;
    block.packed_size = std::min<uint64_t>(iter.block.total_size, static_cast<uint64_t>(file_size) - block.file_offset);
    block.decoded_size = iter.block.uncompressed_size;
    block.check = static_cast<uint32_t>(iter.stream.flags->check);
    if (!BlockSizesArePossible(block.packed_size, block.decoded_size))
    {
      lzma_index_end(index, nullptr);
      ReportOpenError(error, "Xzs_ReadBackward() failed: {}.", static_cast<int>(LZMA_DATA_ERROR));
      return false;
    }
    m_blocks.push_back(block);
  }
  const uint64_t decoded_total = lzma_index_uncompressed_size(index);
  lzma_index_end(index, nullptr);

  if (m_blocks.empty())
  {
    Error::ReportText(error, Host::LookupTranslationAsString("GSDumpLzma", "Stream has no blocks."));
    return false;
  }
  Logger::FormatAndWrite(4, 0, "XZ stream is {} bytes across {} blocks", decoded_total, m_blocks.size());
  return true;
}

bool GSDumpLzma::IsEof()
{
  return !m_failed && m_next_block == m_blocks.size() && m_decoded_pos == m_decoded_size;
}

bool GSDumpLzma::DecodeNextBlock()
{
  const Block& b = m_blocks[m_next_block++];
  if (!GrowBuffer(m_packed, b.packed_size) || !GrowBuffer(m_decoded, b.decoded_size))
  {
    m_failed = true;
    return false;
  }
  if (b.packed_size == 0 || std::fseek(m_file, static_cast<long>(b.file_offset), SEEK_SET) != 0 ||
      std::fread(m_packed.data(), 1, b.packed_size, m_file) != b.packed_size)
  {
    Logger::FormatAndWrite(1, 0, "Failed to read {} bytes from offset {}", b.packed_size, b.file_offset);
    m_failed = true;
    return false;
  }

  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  lzma_block block{};
  block.version = 1;
  block.check = static_cast<lzma_check>(b.check);
  block.filters = filters;
  block.header_size = lzma_block_header_size_decode(m_packed[0]);
  size_t in_pos = 0, out_pos = 0;
  lzma_ret ret = LZMA_DATA_ERROR;
  if (block.header_size <= b.packed_size)
  {
    ret = lzma_block_header_decode(&block, nullptr, m_packed.data());
    if (ret == LZMA_OK)
    {
      in_pos = block.header_size;
      ret = lzma_block_buffer_decode(&block, nullptr, m_packed.data(), &in_pos, b.packed_size, m_decoded.data(),
                                     &out_pos, m_decoded.size());
      lzma_filters_free(filters, nullptr);
    }
  }
  if (ret != LZMA_OK)
  {
    Logger::FormatAndWrite(1, 0, "XzUnpacker_Code() failed: {} (status {})", static_cast<int>(ret), 0);
    m_failed = true;
    return false;
  }
  // A block that decodes to other sizes than the index gives shows a damaged file.
  if (out_pos != b.decoded_size || in_pos != b.packed_size)
  {
    Logger::FormatAndWrite(1, 0, "Decompress size mismatch: {}/{} vs {}/{}", in_pos, out_pos, b.packed_size,
                           b.decoded_size);
    m_failed = true;
    return false;
  }
  m_decoded_pos = 0;
  m_decoded_size = out_pos;
  return true;
}

size_t GSDumpLzma::Read(void* destination, size_t size)
{
  return ServeDecodedBytes(destination, size, m_decoded, m_decoded_pos, m_decoded_size, [this] {
    return !m_failed && m_next_block < m_blocks.size() && DecodeNextBlock();
  });
}
