// Header options: the interface the IPv4, TCP and DHCP options share, and the IPv4 ones.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace PacketReader::IP {

class BaseOption
{
public:
  virtual ~BaseOption();
  // The whole option on the wire, code and length bytes included. An option of length 1 is its
  // code byte alone.
  virtual uint8_t ByteLength() = 0;
  virtual uint8_t OptionCode() = 0;
  virtual void Serialize(uint8_t* buffer, int32_t* offset) = 0;
  virtual std::unique_ptr<BaseOption> Duplicate() = 0;
};

// The IPv4 header options.
class IPOption : public BaseOption
{
};

class IPopNOP : public IPOption
{
public:
  static constexpr uint8_t kCode = 1;

  uint8_t ByteLength() override { return 1; }
  uint8_t OptionCode() override { return kCode; }
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<BaseOption> Duplicate() override;
};

class IPopRouterAlert : public IPOption
{
public:
  static constexpr uint8_t kCode = 148;

  explicit IPopRouterAlert(uint16_t value) : m_value(value) {}

  uint16_t Value() const { return m_value; }
  uint8_t ByteLength() override { return 4; }
  uint8_t OptionCode() override { return kCode; }
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<BaseOption> Duplicate() override;

private:
  uint16_t m_value;
};

// Any option kept as its code, length and data bytes. It also stands for the TCP options the
// TCP reader does not know.
class IPopUnk : public IPOption
{
public:
  // `length` counts the code and length bytes; data holds length - 2 bytes.
  IPopUnk(uint8_t code, uint8_t length, const uint8_t* data);

  const std::vector<uint8_t>& Data() const { return m_data; }
  uint8_t ByteLength() override { return m_length; }
  uint8_t OptionCode() override { return m_code; }
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<BaseOption> Duplicate() override;

private:
  uint8_t m_code;
  uint8_t m_length;
  std::vector<uint8_t> m_data;
};

} // namespace PacketReader::IP
