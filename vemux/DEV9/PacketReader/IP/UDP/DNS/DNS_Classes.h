// The entries of a DNS message: questions, and the resource records of the answer, authority and
// additional sections. Names are read with compression and written without it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PacketReader::IP::UDP::DNS {

// Reads the name at *offset of the `count` bytes of a message into `name` (labels joined with
// "."), following compression pointers, and moves *offset past it. False when the name runs past
// the bytes, is longer than 255 bytes or follows more than 127 pointers.
bool ReadDnsName(const uint8_t* bytes, int32_t count, int32_t* offset, std::string* name);

class DNS_QuestionEntry
{
public:
  DNS_QuestionEntry() = default;
  DNS_QuestionEntry(std::string name, uint16_t type, uint16_t entryClass);
  DNS_QuestionEntry(const DNS_QuestionEntry&) = default;
  DNS_QuestionEntry& operator=(const DNS_QuestionEntry&) = default;
  virtual ~DNS_QuestionEntry();

  // Reads the entry at *offset and moves *offset past it; false when it runs past the bytes.
  bool Read(const uint8_t* bytes, int32_t count, int32_t* offset);
  virtual int32_t ByteLength();
  // The name's non-empty labels, each behind its length byte, and a zero byte; then type and class.
  virtual void Serialize(uint8_t* buffer, int32_t* offset);

  std::string name;
  uint16_t entryType = 0;
  uint16_t entryClass = 0;
};

class DNS_ResponseEntry : public DNS_QuestionEntry
{
public:
  DNS_ResponseEntry() = default;
  DNS_ResponseEntry(std::string name, uint16_t type, uint16_t entryClass, std::vector<uint8_t> data,
                    uint32_t timeToLive);

  bool Read(const uint8_t* bytes, int32_t count, int32_t* offset);
  int32_t ByteLength() override;
  void Serialize(uint8_t* buffer, int32_t* offset) override;

  uint32_t timeToLive = 0;
  // The record's data as it stands; names inside it are not interpreted.
  std::vector<uint8_t> data;
};

} // namespace PacketReader::IP::UDP::DNS
