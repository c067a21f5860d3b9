#include "vemux/DEV9/PacketReader/IP/UDP/DNS/DNS_Packet.h"

#include "common/Logger.h"
#include "vemux/DEV9/PacketReader/NetBytes.h"

namespace PacketReader::IP::UDP::DNS {

namespace {

template <typename Entry>
bool ReadEntries(const uint8_t* bytes, int32_t count, int32_t* offset, uint16_t entries, std::vector<Entry>* list)
{
  for (uint16_t i = 0; i < entries; i++)
  {
    Entry entry;
    if (!entry.Read(bytes, count, offset))
      return false;
    list->push_back(std::move(entry));
  }
  return true;
}

template <typename Entry>
int32_t EntriesLength(std::vector<Entry>& list)
{
  int32_t length = 0;
  for (Entry& entry : list)
    length += entry.ByteLength();
  return length;
}

template <typename Entry>
void WriteEntries(uint8_t* buffer, int32_t* offset, std::vector<Entry>& list)
{
  for (Entry& entry : list)
    entry.Serialize(buffer, offset);
}

} // namespace

std::unique_ptr<DNS_Packet> DNS_Packet::Parse(const uint8_t* bytes, int32_t count)
{
  auto dns = std::make_unique<DNS_Packet>();
  int32_t offset = kHeaderLength;
  if (count < kHeaderLength ||
      !ReadEntries(bytes, count, &offset, ReadBigEndian16(bytes + 4), &dns->questions) ||
      !ReadEntries(bytes, count, &offset, ReadBigEndian16(bytes + 6), &dns->answers) ||
      !ReadEntries(bytes, count, &offset, ReadBigEndian16(bytes + 8), &dns->authorities) ||
      !ReadEntries(bytes, count, &offset, ReadBigEndian16(bytes + 10), &dns->additional))
  {
    LogError("DEV9: DNS_Packet: Malformed message of %d bytes, dropping", count);
    return nullptr;
  }
  dns->id = ReadBigEndian16(bytes);
  dns->m_flags1 = bytes[2];
  dns->m_flags2 = bytes[3];
  return dns;
}

int32_t DNS_Packet::ByteLength()
{
  return kHeaderLength + EntriesLength(questions) + EntriesLength(answers) + EntriesLength(authorities) +
         EntriesLength(additional);
}

void DNS_Packet::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteBigEndian16(buffer, offset, id);
  WriteByte(buffer, offset, m_flags1);
  WriteByte(buffer, offset, m_flags2);
  WriteBigEndian16(buffer, offset, static_cast<uint16_t>(questions.size()));
  WriteBigEndian16(buffer, offset, static_cast<uint16_t>(answers.size()));
  WriteBigEndian16(buffer, offset, static_cast<uint16_t>(authorities.size()));
  WriteBigEndian16(buffer, offset, static_cast<uint16_t>(additional.size()));
  WriteEntries(buffer, offset, questions);
  WriteEntries(buffer, offset, answers);
  WriteEntries(buffer, offset, authorities);
  WriteEntries(buffer, offset, additional);
}

std::unique_ptr<Payload> DNS_Packet::Duplicate()
{
  return std::make_unique<DNS_Packet>(*this);
}

} // namespace PacketReader::IP::UDP::DNS
