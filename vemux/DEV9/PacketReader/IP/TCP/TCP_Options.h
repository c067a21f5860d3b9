// The TCP options this stack reads into classes of their own. Others are kept as IPopUnk.
#pragma once

#include "vemux/DEV9/PacketReader/IP/IP_Options.h"

namespace PacketReader::IP::TCP {

class TCPopNOP : public BaseOption
{
public:
  static constexpr uint8_t kCode = 1;

  uint8_t ByteLength() override { return 1; }
  uint8_t OptionCode() override { return kCode; }
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<BaseOption> Duplicate() override;
};

// Maximum segment size.
class TCPopMSS : public BaseOption
{
public:
  static constexpr uint8_t kCode = 2;
  static constexpr uint8_t kLength = 4;

  explicit TCPopMSS(uint16_t maxSegmentSize) : maxSegmentSize(maxSegmentSize) {}

  uint8_t ByteLength() override { return kLength; }
  uint8_t OptionCode() override { return kCode; }
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<BaseOption> Duplicate() override;

  uint16_t maxSegmentSize;
};

// Window scale shift count.
class TCPopWS : public BaseOption
{
public:
  static constexpr uint8_t kCode = 3;
  static constexpr uint8_t kLength = 3;

  explicit TCPopWS(uint8_t windowScale) : windowScale(windowScale) {}

  uint8_t ByteLength() override { return kLength; }
  uint8_t OptionCode() override { return kCode; }
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<BaseOption> Duplicate() override;

  uint8_t windowScale;
};

// Timestamp value and echo reply.
class TCPopTS : public BaseOption
{
public:
  static constexpr uint8_t kCode = 8;
  static constexpr uint8_t kLength = 10;

  TCPopTS(uint32_t senderTimeStamp, uint32_t echoTimeStamp)
    : senderTimeStamp(senderTimeStamp), echoTimeStamp(echoTimeStamp)
  {
  }

  uint8_t ByteLength() override { return kLength; }
  uint8_t OptionCode() override { return kCode; }
  void Serialize(uint8_t* buffer, int32_t* offset) override;
  std::unique_ptr<BaseOption> Duplicate() override;

  uint32_t senderTimeStamp;
  uint32_t echoTimeStamp;
};

} // namespace PacketReader::IP::TCP
