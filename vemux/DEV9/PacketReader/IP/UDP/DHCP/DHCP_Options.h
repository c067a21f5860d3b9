// The DHCP options with classes of their own. The kinds share their shape: an address, a list of
// addresses, a text, a byte list, or a number of one, two or four bytes. An encoded option must
// fit its one-byte length: a text or list that would pass 255 bytes is cut to whole entries that
// fit, with an error line.
#pragma once

#include "vemux/DEV9/PacketReader/Addresses.h"
#include "vemux/DEV9/PacketReader/IP/IP_Options.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PacketReader::IP::UDP::DHCP {

// An option of its code byte alone.
template <typename Self, uint8_t Code>
class CodeOnlyOption : public BaseOption
{
public:
  static constexpr uint8_t kCode = Code;

  uint8_t ByteLength() override { return 1; }
  uint8_t OptionCode() override { return Code; }
  void Serialize(uint8_t* buffer, int32_t* offset) override { buffer[(*offset)++] = Code; }
  std::unique_ptr<BaseOption> Duplicate() override { return std::make_unique<Self>(); }
};

// One IPv4 address.
template <typename Self, uint8_t Code>
class AddressOption : public BaseOption
{
public:
  static constexpr uint8_t kCode = Code;

  explicit AddressOption(IPv4Address address) : m_address(address) {}
  // Data of at least 4 bytes.
  explicit AddressOption(const uint8_t* data);

  const IPv4Address& Address() const { return m_address; }
  uint8_t ByteLength() override { return 6; }
  uint8_t OptionCode() override { return Code; }
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<BaseOption> Duplicate() override { return std::make_unique<Self>(m_address); }

private:
  IPv4Address m_address;
};

// IPv4 addresses, at most 63.
template <typename Self, uint8_t Code>
class AddressListOption : public BaseOption
{
public:
  static constexpr uint8_t kCode = Code;

  explicit AddressListOption(std::vector<IPv4Address> addresses);
  // Length / 4 addresses; a partial trailing address is ignored.
  AddressListOption(const uint8_t* data, uint8_t length);

  const std::vector<IPv4Address>& Addresses() const { return m_addresses; }
  uint8_t ByteLength() override { return static_cast<uint8_t>(2 + 4 * m_addresses.size()); }
  uint8_t OptionCode() override { return Code; }
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<BaseOption> Duplicate() override { return std::make_unique<Self>(m_addresses); }

private:
  std::vector<IPv4Address> m_addresses;
};

// Bytes taken as they stand (a text or a list of codes or identifier bytes), at most 253.
template <typename Self, uint8_t Code, typename Bytes>
class BytesOption : public BaseOption
{
public:
  static constexpr uint8_t kCode = Code;

  explicit BytesOption(Bytes bytes);
  BytesOption(const uint8_t* data, uint8_t length) : BytesOption(Bytes(data, data + length)) {}

  const Bytes& Value() const { return m_bytes; }
  uint8_t ByteLength() override { return static_cast<uint8_t>(2 + m_bytes.size()); }
  uint8_t OptionCode() override { return Code; }
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<BaseOption> Duplicate() override { return std::make_unique<Self>(m_bytes); }

private:
  Bytes m_bytes;
};

// A big-endian number of sizeof(Number) bytes.
template <typename Self, uint8_t Code, typename Number>
class NumberOption : public BaseOption
{
public:
  static constexpr uint8_t kCode = Code;

  explicit NumberOption(Number value) : m_value(value) {}
  // Data of at least sizeof(Number) bytes.
  explicit NumberOption(const uint8_t* data);

  Number Value() const { return m_value; }
  uint8_t ByteLength() override { return 2 + sizeof(Number); }
  uint8_t OptionCode() override { return Code; }
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<BaseOption> Duplicate() override { return std::make_unique<Self>(m_value); }

private:
  Number m_value;
};

using Text = std::string;
using ByteList = std::vector<uint8_t>;

// Pad.
class DHCPopNOP : public CodeOnlyOption<DHCPopNOP, 0> {};
class DHCPopSubnet : public AddressOption<DHCPopSubnet, 1> { using AddressOption::AddressOption; };
class DHCPopRouter : public AddressListOption<DHCPopRouter, 3> { using AddressListOption::AddressListOption; };
class DHCPopDNS : public AddressListOption<DHCPopDNS, 6> { using AddressListOption::AddressListOption; };
class DHCPopHostName : public BytesOption<DHCPopHostName, 12, Text> { using BytesOption::BytesOption; };
class DHCPopDnsName : public BytesOption<DHCPopDnsName, 15, Text> { using BytesOption::BytesOption; };
class DHCPopBCIP : public AddressOption<DHCPopBCIP, 28> { using AddressOption::AddressOption; };
// The NetBIOS node type: bit 0 B-node, 1 P-node, 2 M-node, 3 H-node.
class DHCPopNBIOSType : public NumberOption<DHCPopNBIOSType, 46, uint8_t> { using NumberOption::NumberOption; };
class DHCPopREQIP : public AddressOption<DHCPopREQIP, 50> { using AddressOption::AddressOption; };
// Lease time in seconds.
class DHCPopIPLT : public NumberOption<DHCPopIPLT, 51, uint32_t> { using NumberOption::NumberOption; };
class DHCPopMSG : public NumberOption<DHCPopMSG, 53, uint8_t> { using NumberOption::NumberOption; };
class DHCPopSERVIP : public AddressOption<DHCPopSERVIP, 54> { using AddressOption::AddressOption; };
class DHCPopREQLIST : public BytesOption<DHCPopREQLIST, 55, ByteList> { using BytesOption::BytesOption; };
class DHCPopMSGStr : public BytesOption<DHCPopMSGStr, 56, Text> { using BytesOption::BytesOption; };
// Maximum message size.
class DHCPopMMSGS : public NumberOption<DHCPopMMSGS, 57, uint16_t> { using NumberOption::NumberOption; };
// Renewal and rebinding times in seconds.
class DHCPopT1 : public NumberOption<DHCPopT1, 58, uint32_t> { using NumberOption::NumberOption; };
class DHCPopT2 : public NumberOption<DHCPopT2, 59, uint32_t> { using NumberOption::NumberOption; };
class DHCPopClassID : public BytesOption<DHCPopClassID, 60, Text> { using BytesOption::BytesOption; };
class DHCPopClientID : public BytesOption<DHCPopClientID, 61, ByteList> { using BytesOption::BytesOption; };
class DHCPopEND : public CodeOnlyOption<DHCPopEND, 255> {};

// The option of `code` read from its data; `length` is the length byte and the data holds that
// many bytes. Null, with an error line, for a code without a class and for data shorter than the
// option's value.
std::unique_ptr<BaseOption> ReadDhcpOption(uint8_t code, const uint8_t* data, uint8_t length);

} // namespace PacketReader::IP::UDP::DHCP
