#include "vemux/DEV9/PacketReader/IP/IP_Options.h"

#include "vemux/DEV9/PacketReader/NetBytes.h"

namespace PacketReader::IP {

BaseOption::~BaseOption() = default;

void IPopNOP::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteByte(buffer, offset, kCode);
}

std::unique_ptr<BaseOption> IPopNOP::Duplicate()
{
  return std::make_unique<IPopNOP>();
}

void IPopRouterAlert::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteByte(buffer, offset, kCode);
  WriteByte(buffer, offset, 4);
  WriteBigEndian16(buffer, offset, m_value);
}

std::unique_ptr<BaseOption> IPopRouterAlert::Duplicate()
{
  return std::make_unique<IPopRouterAlert>(m_value);
}

IPopUnk::IPopUnk(uint8_t code, uint8_t length, const uint8_t* data)
  : m_code(code), m_length(length), m_data(data, data + (length > 2 ? length - 2 : 0))
{
}

void IPopUnk::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteByte(buffer, offset, m_code);
  WriteByte(buffer, offset, m_length);
  WriteBytes(buffer, offset, m_data.data(), static_cast<int32_t>(m_data.size()));
}

std::unique_ptr<BaseOption> IPopUnk::Duplicate()
{
  return std::make_unique<IPopUnk>(m_code, m_length, m_data.data());
}

} // namespace PacketReader::IP
