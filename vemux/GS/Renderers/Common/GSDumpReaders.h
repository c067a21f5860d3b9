#pragma once

#include "vemux/GS/Renderers/Common/GSDumpFile.h"

#include <algorithm>
#include <cstring>

typedef struct ZSTD_DCtx_s ZSTD_DCtx;

// Copies up to size bytes out of the decoded bytes [pos, end) of buffer, calling refill (which
// resets pos and end) whenever they are used up; stops early when refill answers false.
template <typename Refill>
size_t ServeDecodedBytes(void* destination, size_t size, const std::vector<uint8_t>& buffer, size_t& pos,
                         const size_t& end, Refill refill)
{
  uint8_t* dst = static_cast<uint8_t*>(destination);
  size_t delivered = 0;
  while (delivered < size)
  {
    if (pos == end && !refill())
      break;
    const size_t n = std::min(size - delivered, end - pos);
    std::memcpy(dst + delivered, buffer.data() + pos, n);
    pos += n;
    delivered += n;
  }
  return delivered;
}

// A dump stream stored as is.
class GSDumpRaw final : public GSDumpFile
{
public:
  bool Open(std::FILE* file, Error* error) override;
  bool IsEof() override;
  size_t Read(void* destination, size_t size) override;
};

// A dump stream inside zstd frames, decoded as it is read.
class GSDumpDecompressZst final : public GSDumpFile
{
public:
  ~GSDumpDecompressZst() override;

  bool Open(std::FILE* file, Error* error) override;
  bool IsEof() override;
  size_t Read(void* destination, size_t size) override;

private:
  // Decodes more output; false when nothing more can come (end, read error or decoding error).
  bool Refill();

  ZSTD_DCtx* m_stream = nullptr;
  std::vector<uint8_t> m_input;
  size_t m_input_pos = 0, m_input_size = 0;
  std::vector<uint8_t> m_output;
  size_t m_output_pos = 0, m_output_size = 0;
  // What the decoder last answered on input or output: 0 after a complete frame.
  size_t m_frame_remaining = 0;
  bool m_flush_pending = false;
  bool m_failed = false;
};

// A dump stream inside an xz file, decoded one block at a time through the file's index.
class GSDumpLzma final : public GSDumpFile
{
public:
  bool Open(std::FILE* file, Error* error) override;
  bool IsEof() override;
  size_t Read(void* destination, size_t size) override;

private:
  struct Block
  {
    uint64_t file_offset;
    uint64_t decoded_start;
    uint64_t packed_size;
    uint64_t decoded_size;
    uint32_t check; // lzma_check of the block's stream
  };

  bool DecodeNextBlock();

  std::vector<Block> m_blocks;
  size_t m_next_block = 0;
  std::vector<uint8_t> m_packed;
  std::vector<uint8_t> m_decoded;
  size_t m_decoded_pos = 0, m_decoded_size = 0;
  bool m_failed = false;
};
