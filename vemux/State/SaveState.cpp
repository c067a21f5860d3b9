#include "vemux/State/SaveState.h"

#include "common/LogColors.h"
#include "common/Logger.h"
#include "common/TextUtil.h"

#include <cstring>

namespace {

constexpr size_t kTagSize = 32;

} // namespace

SaveStateBase::SaveStateBase(std::vector<uint8_t>& data, uint32_t version) : m_data(&data), m_version(version) {}

SaveStateBase::~SaveStateBase() = default;

void SaveStateBase::PrepBlock(uint32_t size)
{
  if (m_error)
    return;
  if (IsWriting())
  {
    const uint64_t end = static_cast<uint64_t>(m_position) + size;
    if (end > m_data->size())
      m_data->resize(end);
  }
  else if (size > BytesLeft())
  {
    LogError("(SaveStateBase) Buffer overflow in PrepBlock(), expected %d got %zu",
             static_cast<int>(static_cast<uint64_t>(m_position) + size), m_data->size());
    m_error = true;
  }
}

void SaveStateBase::CommitBlock(uint32_t size)
{
  if (!m_error)
    m_position += static_cast<int32_t>(size);
}

bool SaveStateBase::CheckSectionTag(const char* tag)
{
  if (m_error)
    return false;
  char buffer[kTagSize] = {};
  TextUtil::CopyBounded(buffer, tag, sizeof(buffer));
  TransferBytes(buffer, sizeof(buffer));
  if (IsWriting())
    return true;
  if (!m_error && std::strcmp(buffer, tag) == 0)
    return true;
  Logger::FormatAndWrite(3, kLogErrorColor, "Savestate data corruption detected while reading tag: {}", tag);
  m_error = true;
  return false;
}

bool SaveStateBase::SectionTagIsNext(const char* tag) const
{
  if (m_error || IsWriting() || BytesLeft() < kTagSize)
    return false;
  char expected[kTagSize] = {};
  TextUtil::CopyBounded(expected, tag, sizeof(expected));
  return std::memcmp(m_data->data() + m_position, expected, kTagSize) == 0;
}

memSavingState::memSavingState(std::vector<uint8_t>& data, uint32_t version) : SaveStateBase(data, version) {}

void memSavingState::TransferBytes(void* buffer, int32_t length)
{
  if (length <= 0)
    return;
  const uint64_t end = static_cast<uint64_t>(m_position) + static_cast<uint32_t>(length);
  if (end > m_data->size())
    m_data->resize(end);
  std::memcpy(m_data->data() + m_position, buffer, static_cast<size_t>(length));
  m_position += length;
}

memLoadingState::memLoadingState(std::vector<uint8_t>& data, uint32_t version) : SaveStateBase(data, version) {}

void memLoadingState::TransferBytes(void* buffer, int32_t length)
{
  // The length is compared with what is left, never added to the position, so a hostile length
  // cannot wrap past the end of the data.
  if (length < 0)
  {
    m_error = true;
    return;
  }
  if (length == 0)
    return;
  if (static_cast<uint64_t>(length) > BytesLeft())
    m_error = true;
  if (m_error)
  {
    std::memset(buffer, 0, static_cast<size_t>(length));
    return;
  }
  std::memcpy(buffer, m_data->data() + m_position, static_cast<size_t>(length));
  m_position += length;
}
