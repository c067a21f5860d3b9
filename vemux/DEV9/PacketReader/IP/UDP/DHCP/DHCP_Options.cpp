#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Options.h"

#include "common/Logger.h"
#include "vemux/DEV9/PacketReader/NetBytes.h"

#include <cstring>

namespace PacketReader::IP::UDP::DHCP {

namespace {

// The most data bytes an option can carry: its whole encoding counts in one byte.
constexpr size_t kMaxDataBytes = 253;

void LogCut(uint8_t code, size_t kept)
{
  if (code == DHCPopDnsName::kCode)
    LogError("DEV9: DHCPopDnsName: Name too long");
  else
    LogError("DEV9: DHCP: Option %d cut to %zu bytes", code, kept);
}

template <typename Option>
std::unique_ptr<BaseOption> ReadFixed(const uint8_t* data, uint8_t length, size_t size)
{
  if (length < size)
  {
    LogError("DEV9: DHCP_Packet: Option %d with len %d too short, dropping", Option::kCode, length);
    return nullptr;
  }
  return std::make_unique<Option>(data);
}

} // namespace

template <typename Self, uint8_t Code>
AddressOption<Self, Code>::AddressOption(const uint8_t* data)
{
  std::memcpy(m_address.bytes.data(), data, 4);
}

template <typename Self, uint8_t Code>
void AddressOption<Self, Code>::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteByte(buffer, offset, Code);
  WriteByte(buffer, offset, 4);
  WriteBytes(buffer, offset, m_address.bytes.data(), 4);
}

template <typename Self, uint8_t Code>
AddressListOption<Self, Code>::AddressListOption(std::vector<IPv4Address> addresses) : m_addresses(std::move(addresses))
{
  if (m_addresses.size() > kMaxDataBytes / 4)
  {
    m_addresses.resize(kMaxDataBytes / 4);
    LogCut(Code, 4 * m_addresses.size());
  }
}

template <typename Self, uint8_t Code>
AddressListOption<Self, Code>::AddressListOption(const uint8_t* data, uint8_t length)
  : AddressListOption([&] {
      std::vector<IPv4Address> addresses(length / 4);
      for (size_t i = 0; i < addresses.size(); i++)
        std::memcpy(addresses[i].bytes.data(), data + 4 * i, 4);
      return addresses;
    }())
{
}

template <typename Self, uint8_t Code>
void AddressListOption<Self, Code>::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteByte(buffer, offset, Code);
  WriteByte(buffer, offset, static_cast<uint8_t>(4 * m_addresses.size()));
  for (const IPv4Address& address : m_addresses)
    WriteBytes(buffer, offset, address.bytes.data(), 4);
}

template <typename Self, uint8_t Code, typename Bytes>
BytesOption<Self, Code, Bytes>::BytesOption(Bytes bytes) : m_bytes(std::move(bytes))
{
  if (m_bytes.size() > kMaxDataBytes)
  {
    m_bytes.resize(kMaxDataBytes);
    LogCut(Code, m_bytes.size());
  }
}

template <typename Self, uint8_t Code, typename Bytes>
void BytesOption<Self, Code, Bytes>::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteByte(buffer, offset, Code);
  WriteByte(buffer, offset, static_cast<uint8_t>(m_bytes.size()));
  WriteBytes(buffer, offset, m_bytes.data(), static_cast<int32_t>(m_bytes.size()));
}

template <typename Self, uint8_t Code, typename Number>
NumberOption<Self, Code, Number>::NumberOption(const uint8_t* data) : m_value(0)
{
  for (size_t i = 0; i < sizeof(Number); i++)
    m_value = static_cast<Number>(m_value << 8 | data[i]);
}

template <typename Self, uint8_t Code, typename Number>
void NumberOption<Self, Code, Number>::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteByte(buffer, offset, Code);
  WriteByte(buffer, offset, sizeof(Number));
  for (size_t i = sizeof(Number); i-- > 0;)
    WriteByte(buffer, offset, static_cast<uint8_t>(m_value >> (8 * i)));
}

template class AddressOption<DHCPopSubnet, 1>;
template class AddressOption<DHCPopBCIP, 28>;
template class AddressOption<DHCPopREQIP, 50>;
template class AddressOption<DHCPopSERVIP, 54>;
template class AddressListOption<DHCPopRouter, 3>;
template class AddressListOption<DHCPopDNS, 6>;
template class BytesOption<DHCPopHostName, 12, Text>;
template class BytesOption<DHCPopDnsName, 15, Text>;
template class BytesOption<DHCPopREQLIST, 55, ByteList>;
template class BytesOption<DHCPopMSGStr, 56, Text>;
template class BytesOption<DHCPopClassID, 60, Text>;
template class BytesOption<DHCPopClientID, 61, ByteList>;
template class NumberOption<DHCPopNBIOSType, 46, uint8_t>;
template class NumberOption<DHCPopIPLT, 51, uint32_t>;
template class NumberOption<DHCPopMSG, 53, uint8_t>;
template class NumberOption<DHCPopMMSGS, 57, uint16_t>;
template class NumberOption<DHCPopT1, 58, uint32_t>;
template class NumberOption<DHCPopT2, 59, uint32_t>;

std::unique_ptr<BaseOption> ReadDhcpOption(uint8_t code, const uint8_t* data, uint8_t length)
{
  switch (code)
  {
    case DHCPopSubnet::kCode: return ReadFixed<DHCPopSubnet>(data, length, 4);
    case DHCPopRouter::kCode: return std::make_unique<DHCPopRouter>(data, length);
    case DHCPopDNS::kCode: return std::make_unique<DHCPopDNS>(data, length);
    case DHCPopHostName::kCode: return std::make_unique<DHCPopHostName>(data, length);
    case DHCPopDnsName::kCode: return std::make_unique<DHCPopDnsName>(data, length);
    case DHCPopBCIP::kCode: return ReadFixed<DHCPopBCIP>(data, length, 4);
    case DHCPopNBIOSType::kCode: return ReadFixed<DHCPopNBIOSType>(data, length, 1);
    case DHCPopREQIP::kCode: return ReadFixed<DHCPopREQIP>(data, length, 4);
    case DHCPopIPLT::kCode: return ReadFixed<DHCPopIPLT>(data, length, 4);
    case DHCPopMSG::kCode: return ReadFixed<DHCPopMSG>(data, length, 1);
    case DHCPopSERVIP::kCode: return ReadFixed<DHCPopSERVIP>(data, length, 4);
    case DHCPopREQLIST::kCode: return std::make_unique<DHCPopREQLIST>(data, length);
    case DHCPopMSGStr::kCode: return std::make_unique<DHCPopMSGStr>(data, length);
    case DHCPopMMSGS::kCode: return ReadFixed<DHCPopMMSGS>(data, length, 2);
    case DHCPopT1::kCode: return ReadFixed<DHCPopT1>(data, length, 4);
    case DHCPopT2::kCode: return ReadFixed<DHCPopT2>(data, length, 4);
    case DHCPopClassID::kCode: return std::make_unique<DHCPopClassID>(data, length);
    case DHCPopClientID::kCode: return std::make_unique<DHCPopClientID>(data, length);
    default:
      LogError("DEV9: DHCP_Packet: Got Unknown Option %d with len %d", code, length);
      return nullptr;
  }
}

} // namespace PacketReader::IP::UDP::DHCP
