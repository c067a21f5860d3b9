#include "vemux/GS/Renderers/Common/GSDumpReaders.h"

#include "common/Error.h"
#include "common/Logger.h"

#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kZstInputSize = 512u << 10;
constexpr size_t kZstOutputSize = 2u << 20;

} // namespace

// ---- Raw -------------------------------------------------------------------------------------

bool GSDumpRaw::Open(std::FILE* file, Error*)
{
  m_file = file;
  return true;
}

bool GSDumpRaw::IsEof()
{
  return std::feof(m_file) && !std::ferror(m_file);
}

size_t GSDumpRaw::Read(void* destination, size_t size)
{
  const size_t got = std::fread(destination, 1, size, m_file);
  if (got < size && std::ferror(m_file))
    std::fprintf(stderr, "GSDumpRaw:: Read error (%zu/%zu)\n", got, size);
  return got;
}

// ---- zstd ------------------------------------------------------------------------------------

GSDumpDecompressZst::~GSDumpDecompressZst()
{
  ZSTD_freeDStream(m_stream);
}

bool GSDumpDecompressZst::Open(std::FILE* file, Error* error)
{
  m_file = file;
  m_stream = ZSTD_createDStream();
  if (!m_stream)
  {
    Error::ReportText(error, "Failed to create the zstd decoder.");
    return false;
  }
  m_input.resize(kZstInputSize);
  m_output.resize(kZstOutputSize);
  return true;
}

bool GSDumpDecompressZst::IsEof()
{
  // An unfinished frame at the end of the file is a damaged file, not its end.
  return !m_failed && std::feof(m_file) && m_output_pos == m_output_size && m_input_pos == m_input_size &&
         m_frame_remaining == 0;
}

bool GSDumpDecompressZst::Refill()
{
  if (m_failed)
    return false;
  for (;;)
  {
    if (m_input_pos == m_input_size && !m_flush_pending)
    {
      const size_t got = std::fread(m_input.data(), 1, m_input.size(), m_file);
      if (got == 0)
      {
        if (std::ferror(m_file))
        {
          LogError("Zst read error: %s", std::strerror(errno));
          m_failed = true;
        }
        return false;
      }
      m_input_pos = 0;
      m_input_size = got;
    }
    ZSTD_inBuffer in = {m_input.data(), m_input_size, m_input_pos};
    ZSTD_outBuffer out = {m_output.data(), m_output.size(), 0};
    const size_t result = ZSTD_decompressStream(m_stream, &out, &in);
    if (ZSTD_isError(result))
    {
      LogError("Decoder error: (error code %s)", ZSTD_getErrorName(result));
      m_failed = true;
      return false;
    }
    m_input_pos = in.pos;
    m_frame_remaining = result;
    // A full output buffer may leave decoded bytes inside the decoder.
    m_flush_pending = out.pos == out.size;
    if (out.pos > 0)
    {
      m_output_pos = 0;
      m_output_size = out.pos;
      return true;
    }
  }
}

size_t GSDumpDecompressZst::Read(void* destination, size_t size)
{
  return ServeDecodedBytes(destination, size, m_output, m_output_pos, m_output_size, [this] { return Refill(); });
}
