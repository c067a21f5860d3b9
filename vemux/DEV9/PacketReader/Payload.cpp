#include "vemux/DEV9/PacketReader/Payload.h"

#include "vemux/DEV9/PacketReader/NetBytes.h"

namespace PacketReader {

Payload::~Payload() = default;

PayloadData::PayloadData(int32_t length) : m_bytes(static_cast<size_t>(length > 0 ? length : 0)) {}

PayloadData::PayloadData(const uint8_t* bytes, int32_t length)
  : m_bytes(bytes, bytes + (length > 0 ? length : 0))
{
}

int32_t PayloadData::ByteLength()
{
  return static_cast<int32_t>(m_bytes.size());
}

void PayloadData::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteBytes(buffer, offset, m_bytes.data(), ByteLength());
}

std::unique_ptr<Payload> PayloadData::Duplicate()
{
  return std::make_unique<PayloadData>(m_bytes.data(), ByteLength());
}

int32_t PayloadPtr::ByteLength()
{
  return m_length;
}

void PayloadPtr::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteBorrowedBytes(buffer, offset, m_bytes, m_length);
}

std::unique_ptr<Payload> PayloadPtr::Duplicate()
{
  return std::make_unique<PayloadData>(m_bytes, m_length);
}

int32_t PayloadPtrEditor::ByteLength()
{
  return m_length;
}

void PayloadPtrEditor::Serialize(uint8_t*, int32_t*) {}

std::unique_ptr<Payload> PayloadPtrEditor::Duplicate()
{
  return std::make_unique<PayloadData>(m_bytes, m_length);
}

std::vector<uint8_t> SerializedBytes(Payload& payload)
{
  std::vector<uint8_t> bytes(static_cast<size_t>(payload.ByteLength()));
  int32_t offset = 0;
  payload.Serialize(bytes.data(), &offset);
  return bytes;
}

} // namespace PacketReader
