#include "vemux/DEV9/PacketReader/IP/UDP/DNS/DNS_Classes.h"

#include "vemux/DEV9/PacketReader/NetBytes.h"

#include <string_view>

namespace PacketReader::IP::UDP::DNS {

namespace {

constexpr uint8_t kPointerMark = 192;
constexpr int32_t kMaxNameBytes = 255;
constexpr int kMaxPointers = 127;

// Calls `label` with each non-empty label of `name`.
template <typename LabelFunction>
void ForEachLabel(const std::string& name, LabelFunction label)
{
  size_t start = 0;
  while (start <= name.size())
  {
    size_t end = name.find('.', start);
    if (end == std::string::npos)
      end = name.size();
    if (end > start)
      label(std::string_view(name).substr(start, end - start));
    start = end + 1;
  }
}

int32_t EncodedNameLength(const std::string& name)
{
  int32_t length = 1;
  ForEachLabel(name, [&](std::string_view label) { length += 1 + static_cast<int32_t>(label.size()); });
  return length;
}

void WriteName(uint8_t* buffer, int32_t* offset, const std::string& name)
{
  ForEachLabel(name, [&](std::string_view label) {
    WriteByte(buffer, offset, static_cast<uint8_t>(label.size()));
    WriteBytes(buffer, offset, label.data(), static_cast<int32_t>(label.size()));
  });
  WriteByte(buffer, offset, 0);
}

} // namespace

bool ReadDnsName(const uint8_t* bytes, int32_t count, int32_t* offset, std::string* name)
{
  name->clear();
  int32_t pos = *offset;
  // Where the caller's reading goes on: after the first pointer, or after the closing zero.
  int32_t end = -1;
  int pointers = 0;
  int32_t encoded = 1;
  for (;;)
  {
    if (pos >= count)
      return false;
    const uint8_t length = bytes[pos];
    if (length == 0)
    {
      *offset = end < 0 ? pos + 1 : end;
      return true;
    }
    if (length >= kPointerMark)
    {
      if (pos + 1 >= count || ++pointers > kMaxPointers)
        return false;
      if (end < 0)
        end = pos + 2;
      pos = (length & 0x3F) << 8 | bytes[pos + 1];
      continue;
    }
    encoded += 1 + length;
    // The label and the byte after it, which says whether another label follows.
    if (encoded > kMaxNameBytes || pos + 1 + length >= count)
      return false;
    name->append(reinterpret_cast<const char*>(bytes + pos + 1), length);
    pos += 1 + length;
    if (bytes[pos] != 0)
      name->push_back('.');
  }
}

DNS_QuestionEntry::DNS_QuestionEntry(std::string name, uint16_t type, uint16_t entryClass)
  : name(std::move(name)), entryType(type), entryClass(entryClass)
{
}

DNS_QuestionEntry::~DNS_QuestionEntry() = default;

bool DNS_QuestionEntry::Read(const uint8_t* bytes, int32_t count, int32_t* offset)
{
  if (!ReadDnsName(bytes, count, offset, &name) || *offset + 4 > count)
    return false;
  entryType = ReadBigEndian16(bytes + *offset);
  entryClass = ReadBigEndian16(bytes + *offset + 2);
  *offset += 4;
  return true;
}

int32_t DNS_QuestionEntry::ByteLength()
{
  return EncodedNameLength(name) + 4;
}

void DNS_QuestionEntry::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteName(buffer, offset, name);
  WriteBigEndian16(buffer, offset, entryType);
  WriteBigEndian16(buffer, offset, entryClass);
}

DNS_ResponseEntry::DNS_ResponseEntry(std::string name, uint16_t type, uint16_t entryClass, std::vector<uint8_t> data,
                                     uint32_t timeToLive)
  : DNS_QuestionEntry(std::move(name), type, entryClass), timeToLive(timeToLive), data(std::move(data))
{
}

bool DNS_ResponseEntry::Read(const uint8_t* bytes, int32_t count, int32_t* offset)
{
  if (!DNS_QuestionEntry::Read(bytes, count, offset) || *offset + 6 > count)
    return false;
  timeToLive = ReadBigEndian32(bytes + *offset);
  const int32_t length = ReadBigEndian16(bytes + *offset + 4);
  *offset += 6;
  if (*offset + length > count)
    return false;
  data.assign(bytes + *offset, bytes + *offset + length);
  *offset += length;
  return true;
}

int32_t DNS_ResponseEntry::ByteLength()
{
  return DNS_QuestionEntry::ByteLength() + 6 + static_cast<int32_t>(data.size());
}

void DNS_ResponseEntry::Serialize(uint8_t* buffer, int32_t* offset)
{
  DNS_QuestionEntry::Serialize(buffer, offset);
  WriteBigEndian32(buffer, offset, timeToLive);
  WriteBigEndian16(buffer, offset, static_cast<uint16_t>(data.size()));
  WriteBytes(buffer, offset, data.data(), static_cast<int32_t>(data.size()));
}

} // namespace PacketReader::IP::UDP::DNS
