#include "vemux/State/StateWrapper.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

namespace {

// Shared seek rules of the memory streams over `size` bytes.
bool SeekWithin(uint32_t* position, uint32_t size, uint32_t target)
{
  if (target > size)
    return false;
  *position = target;
  return true;
}

bool SeekRelative(uint32_t* position, uint32_t size, int32_t offset)
{
  const int64_t target = static_cast<int64_t>(*position) + offset;
  if (target < 0 || target > size)
    return false;
  *position = static_cast<uint32_t>(target);
  return true;
}

} // namespace

StateWrapper::IStream::~IStream() = default;

StateWrapper::ReadOnlyMemoryStream::ReadOnlyMemoryStream(const void* data, uint32_t size)
  : m_data(static_cast<const uint8_t*>(data)), m_size(size)
{
}

uint32_t StateWrapper::ReadOnlyMemoryStream::ReadBytes(void* dst, uint32_t length)
{
  const uint32_t count = std::min(length, m_size - m_position);
  if (count > 0)
    std::memcpy(dst, m_data + m_position, count);
  m_position += count;
  return count;
}

uint32_t StateWrapper::ReadOnlyMemoryStream::WriteBytes(const void*, uint32_t)
{
  return 0;
}

uint32_t StateWrapper::ReadOnlyMemoryStream::Position()
{
  return m_position;
}

bool StateWrapper::ReadOnlyMemoryStream::SeekTo(uint32_t position)
{
  return SeekWithin(&m_position, m_size, position);
}

bool StateWrapper::ReadOnlyMemoryStream::SeekBy(int32_t offset)
{
  return SeekRelative(&m_position, m_size, offset);
}

StateWrapper::VectorMemoryStream::VectorMemoryStream() = default;

StateWrapper::VectorMemoryStream::VectorMemoryStream(uint32_t reserve)
{
  m_buffer.reserve(reserve);
}

uint32_t StateWrapper::VectorMemoryStream::ReadBytes(void* dst, uint32_t length)
{
  const uint32_t size = static_cast<uint32_t>(m_buffer.size());
  const uint32_t count = std::min(length, size - m_position);
  if (count > 0)
    std::memcpy(dst, m_buffer.data() + m_position, count);
  m_position += count;
  return count;
}

uint32_t StateWrapper::VectorMemoryStream::WriteBytes(const void* src, uint32_t length)
{
  if (length == 0)
    return 0;
  const uint64_t end = static_cast<uint64_t>(m_position) + length;
  if (end > UINT32_MAX)
    return 0;
  if (end > m_buffer.size())
  {
    // Grow geometrically up to 4 KiB steps, so many small writes do not reallocate each time.
    const size_t size = m_buffer.size();
    m_buffer.reserve(size + std::min<size_t>(size, 4096));
    m_buffer.resize(end);
  }
  std::memcpy(m_buffer.data() + m_position, src, length);
  m_position = static_cast<uint32_t>(end);
  return length;
}

uint32_t StateWrapper::VectorMemoryStream::Position()
{
  return m_position;
}

bool StateWrapper::VectorMemoryStream::SeekTo(uint32_t position)
{
  return SeekWithin(&m_position, static_cast<uint32_t>(m_buffer.size()), position);
}

bool StateWrapper::VectorMemoryStream::SeekBy(int32_t offset)
{
  return SeekRelative(&m_position, static_cast<uint32_t>(m_buffer.size()), offset);
}

StateWrapper::StateWrapper(IStream* stream, Mode mode, uint32_t version)
  : m_stream(stream), m_mode(mode), m_version(version)
{
}

void StateWrapper::TransferBytes(void* buffer, uint32_t length)
{
  if (m_mode == Mode::Read)
  {
    if (!m_error && m_stream->ReadBytes(buffer, length) != length)
      m_error = true;
    if (m_error && length > 0)
      std::memset(buffer, 0, length);
  }
  else if (!m_error && m_stream->WriteBytes(buffer, length) != length)
  {
    m_error = true;
  }
}

void StateWrapper::TransferBool(bool& value)
{
  uint8_t byte = value ? 1 : 0;
  TransferBytes(&byte, 1);
  value = byte != 0;
}

void StateWrapper::TransferString(std::string& value)
{
  uint32_t length = static_cast<uint32_t>(value.size());
  TransferBytes(&length, sizeof(length));
  if (m_mode == Mode::Read)
  {
    // A length longer than the rest of the stream cannot be real: refuse it before allocating.
    const uint32_t position = m_stream->Position();
    const bool fits = !m_error && static_cast<uint64_t>(position) + length <= UINT32_MAX &&
                      m_stream->SeekTo(position + length) && m_stream->SeekTo(position);
    if (!fits)
    {
      if (length > 0)
        m_error = true;
      length = 0;
    }
    value.assign(length, '\0');
  }
  TransferBytes(value.data(), length);
  const size_t nul = value.find('\0');
  if (nul != std::string::npos)
    value.resize(nul);
}

bool StateWrapper::CheckMarker(const char* marker)
{
  std::string text(marker);
  TransferString(text);
  if (m_error)
    return false;
  if (m_mode == Mode::Read && text != marker)
  {
    LogInfo("Marker mismatch at offset %u: found '%s' expected '%s'", m_stream->Position(), text.c_str(), marker);
    return false;
  }
  return true;
}

bool StateWrapper::MarkerIsNext(const char* marker)
{
  if (m_error || m_mode != Mode::Read)
    return false;
  const uint32_t position = m_stream->Position();
  const std::string expected(marker);
  uint32_t length = 0;
  std::string text(expected.size(), '\0');
  const bool found = m_stream->ReadBytes(&length, sizeof(length)) == sizeof(length) && length == expected.size() &&
                     m_stream->ReadBytes(text.data(), length) == length && text == expected;
  m_stream->SeekTo(position);
  return found;
}
