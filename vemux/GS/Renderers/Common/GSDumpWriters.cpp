#include "vemux/GS/Renderers/Common/GSDumpWriters.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "vemux/GS/Renderers/Common/GSDumpFormat.h"

#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kBufferedInitialCapacity = 1u << 20;
constexpr size_t kBufferAlignment = 64;
constexpr size_t kZstStep = 0x100000;
constexpr size_t kXzOutputChunk = 1u << 20;

} // namespace

// ---- Uncompressed ----------------------------------------------------------------------------

GSDumpUncompressed::GSDumpUncompressed(std::string file_name) : GSDumpBase(std::move(file_name)) {}

GSDumpUncompressed::~GSDumpUncompressed()
{
  Close();
}

void GSDumpUncompressed::AppendByte(uint8_t value)
{
  WriteToFile(&value, 1);
}

void GSDumpUncompressed::AppendBytes(const void* data, size_t size)
{
  WriteToFile(data, size);
}

// ---- Buffered --------------------------------------------------------------------------------

GsDumpBuffered::GsDumpBuffered(std::string file_name) : GSDumpBase(std::move(file_name))
{
  Reserve(kBufferedInitialCapacity);
}

GsDumpBuffered::~GsDumpBuffered()
{
  Close();
  std::free(m_buffer);
}

bool GsDumpBuffered::Reserve(size_t size)
{
  if (size <= m_capacity)
    return true;
  const size_t capacity = std::max(m_capacity * 2, (size + kBufferAlignment - 1) & ~(kBufferAlignment - 1));
  uint8_t* buffer = static_cast<uint8_t*>(std::aligned_alloc(kBufferAlignment, capacity));
  if (!buffer)
  {
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "Memory allocation failed.");
    MarkFailed();
    return false;
  }
  if (m_used)
    std::memcpy(buffer, m_buffer, m_used);
  std::free(m_buffer);
  m_buffer = buffer;
  m_capacity = capacity;
  return true;
}

void GsDumpBuffered::AppendByte(uint8_t value)
{
  AppendBytes(&value, 1);
}

void GsDumpBuffered::AppendBytes(const void* data, size_t size)
{
  if (size == 0 || HasFailed() || !Reserve(m_used + size))
    return;
  std::memcpy(m_buffer + m_used, data, size);
  m_used += size;
}

// ---- xz --------------------------------------------------------------------------------------

GSDumpXz::GSDumpXz(std::string file_name) : GsDumpBuffered(std::move(file_name)) {}

GSDumpXz::~GSDumpXz()
{
  Close();
}

void GSDumpXz::FinishContainer()
{
  // One xz stream of blocks with the default preset; the stream's index lets a reader decode
  // one block at a time.
  lzma_mt options{};
  options.threads = 1;
  options.preset = LZMA_PRESET_DEFAULT;
  options.check = LZMA_CHECK_CRC32;
  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_stream_encoder_mt(&stream, &options);
  if (ret == LZMA_OK)
  {
    std::vector<uint8_t> output(kXzOutputChunk);
    stream.next_in = BufferData();
    stream.avail_in = BufferUsed();
    do
    {
      stream.next_out = output.data();
      stream.avail_out = output.size();
      ret = lzma_code(&stream, LZMA_FINISH);
      WriteToFile(output.data(), output.size() - stream.avail_out);
    } while (ret == LZMA_OK && !HasFailed());
    if (ret == LZMA_STREAM_END)
      ret = LZMA_OK;
  }
  lzma_end(&stream);
  if (ret != LZMA_OK)
  {
    Logger::FormatAndWrite(1, 0, "Xz_Encode() failed: {}", static_cast<int>(ret));
    MarkFailed();
  }
}

// ---- zstd ------------------------------------------------------------------------------------

GSDumpZst::GSDumpZst(std::string file_name) : GSDumpBase(std::move(file_name)), m_output(kZstStep)
{
  m_staging.reserve(kZstStep);
  m_stream = ZSTD_createCStream();
  if (!m_stream || ZSTD_isError(ZSTD_CCtx_setParameter(m_stream, ZSTD_c_compressionLevel, GSDumpFormat::kZstdLevel)))
    MarkFailed();
}

GSDumpZst::~GSDumpZst()
{
  Close();
  ZSTD_freeCStream(m_stream);
}

void GSDumpZst::AppendByte(uint8_t value)
{
  AppendBytes(&value, 1);
}

void GSDumpZst::AppendBytes(const void* data, size_t size)
{
  if (size == 0 || !CanWrite())
    return;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  m_staging.insert(m_staging.end(), bytes, bytes + size);
  if (m_staging.size() >= kZstStep)
    Compress(false);
}

void GSDumpZst::FinishContainer()
{
  Compress(true);
}

void GSDumpZst::Compress(bool end)
{
  if (m_staging.empty() && !end)
    return;
  ZSTD_inBuffer in = {m_staging.data(), m_staging.size(), 0};
  for (;;)
  {
    ZSTD_outBuffer out = {m_output.data(), m_output.size(), 0};
    const size_t remaining = ZSTD_compressStream2(m_stream, &out, &in, end ? ZSTD_e_end : ZSTD_e_continue);
    if (ZSTD_isError(remaining))
    {
      Logger::FormatAndWrite(1, 0, "GSDumpZstd: Error {}", ZSTD_getErrorName(remaining));
      MarkFailed();
      return;
    }
    WriteToFile(m_output.data(), out.pos);
    if (HasFailed())
      return;
    // The end directive returns the bytes still to flush; the frame is complete at 0.
    if (end ? remaining == 0 : in.pos == in.size)
      break;
  }
  m_staging.clear();
}
