#include "DataCacheModel.h"

#include <cstdio>
#include <cstring>

namespace eeref {

ArrayMemory::ArrayMemory(uint64_t location, size_t size) : base(location), bytes(size, 0) {}

void ArrayMemory::MapPage(uint32_t page, size_t offset) { pages_[page] = offset; }

uint64_t ArrayMemory::Locate(uint32_t address) const
{
  const auto page = pages_.find(address >> 12);
  if (page == pages_.end())
    return 0x8000000000000000ull + address;
  return base + page->second + (address & 0xFFF);
}

bool ArrayMemory::ReadLine(uint64_t location, uint8_t* line) const
{
  if (location < base || location - base > bytes.size() || bytes.size() - (location - base) < 64)
    return false;
  std::memcpy(line, &bytes[location - base], 64);
  return true;
}

bool ArrayMemory::WriteLine(uint64_t location, const uint8_t* line)
{
  if (location < base || location - base > bytes.size() || bytes.size() - (location - base) < 64)
    return false;
  std::memcpy(&bytes[location - base], line, 64);
  return true;
}

DataCacheModel::DataCacheModel(DataCacheMemory& memory) : memory_(memory) {}

void DataCacheModel::Reset() { sets = {}; }

bool DataCacheModel::Hits(uint64_t tag, uint64_t location) const
{
  return (tag & kValid) != 0 && (tag >> 12) == (location >> 12);
}

unsigned DataCacheModel::Lookup(uint32_t address, bool backed, unsigned* way)
{
  const unsigned set = (address >> 6) & 63;
  const uint64_t location = memory_.Locate(address);
  Set& s = sets[set];
  // Way 0 is tried first, so it wins should both ways name the page.
  for (unsigned w = 0; w < 2; w++)
  {
    if (Hits(s.tag[w], location))
    {
      *way = w;
      return set;
    }
  }

  // A miss refills the way filled least recently, passing over a locked one while the other is
  // free; with both locked it takes the other one all the same.
  const bool lrf0 = (s.tag[0] & kLrf) != 0;
  const bool lrf1 = (s.tag[1] & kLrf) != 0;
  unsigned victim = (lrf0 != lrf1) ? 1 : 0;
  if (s.tag[victim] & kLock)
  {
    victim = 1 - victim;
    if (s.tag[victim] & kLock)
      warnings.push_back("CACHE: SECOND WAY IS LOCKED.");
  }

  WriteBackIfDirty(set, victim);
  // The new tag keeps the victim's flags (lock and LRF among them) and takes the new page.
  uint64_t tag = (location & ~uint64_t{0xFFF}) | (backed ? kBacked : 0) | (s.tag[victim] & 0x7FF);
  uint8_t* line = s.line[victim];
  if (!backed || !memory_.ReadLine(location & ~uint64_t{0x3F}, line))
    std::memset(line, 0, 64);
  tag &= ~kDirty;
  tag |= kValid;
  tag ^= kLrf;
  s.tag[victim] = tag;
  *way = victim;
  return set;
}

void DataCacheModel::WriteBackIfDirty(unsigned set, unsigned way)
{
  uint64_t& tag = sets[set].tag[way];
  if ((tag & kValid) == 0 || (tag & kDirty) == 0)
    return;
  // A line's memory is its page's location plus the set's place in the page.
  if ((tag & kBacked) != 0 && !memory_.WriteLine((tag & ~uint64_t{0xFFF}) + set * 64, sets[set].line[way]))
    droppedWriteBacks++;
  tag &= ~kDirty;
}

void DataCacheModel::Invalidate(unsigned set, unsigned way)
{
  sets[set].tag[way] &= kLrf;
  std::memset(sets[set].line[way], 0, 64);
}

int DataCacheModel::HitWay(uint32_t address) const
{
  const Set& s = sets[(address >> 6) & 63];
  const uint64_t location = memory_.Locate(address);
  for (int w = 0; w < 2; w++)
  {
    if (Hits(s.tag[w], location))
      return w;
  }
  return -1;
}

uint8_t* DataCacheModel::Access(uint32_t address, unsigned bytes, bool backed, bool write)
{
  unsigned way;
  const unsigned set = Lookup(address, backed, &way);
  if (write)
    sets[set].tag[way] |= kDirty;
  // An access uses the aligned slot of its width that holds the address.
  const unsigned offset = (address & 63) / bytes * bytes;
  return &sets[set].line[way][offset];
}

uint64_t DataCacheModel::Read(unsigned bits, uint32_t address, bool backed)
{
  const unsigned bytes = bits / 8;
  const uint8_t* p = Access(address, bytes, backed, false);
  uint64_t value = 0;
  for (unsigned i = 0; i < bytes; i++)
    value |= uint64_t{p[i]} << (8 * i);
  return value;
}

void DataCacheModel::Write(unsigned bits, uint32_t address, uint64_t value, bool backed)
{
  const unsigned bytes = bits / 8;
  uint8_t* p = Access(address, bytes, backed, true);
  for (unsigned i = 0; i < bytes; i++)
    p[i] = static_cast<uint8_t>(value >> (8 * i));
}

Quad DataCacheModel::Read128(uint32_t address, bool backed)
{
  const uint8_t* p = Access(address, 16, backed, false);
  Quad value;
  for (unsigned i = 0; i < 8; i++)
  {
    value.low |= uint64_t{p[i]} << (8 * i);
    value.high |= uint64_t{p[8 + i]} << (8 * i);
  }
  return value;
}

void DataCacheModel::Write128(uint32_t address, const Quad& value, bool backed)
{
  uint8_t* p = Access(address, 16, backed, true);
  for (unsigned i = 0; i < 8; i++)
  {
    p[i] = static_cast<uint8_t>(value.low >> (8 * i));
    p[8 + i] = static_cast<uint8_t>(value.high >> (8 * i));
  }
}

void DataCacheModel::Cache(uint32_t operation, uint32_t address)
{
  // Index operations name the set by the address and the way by its bit 0; hit operations act on
  // the way that holds the address, if any.
  const unsigned set = (address >> 6) & 63;
  const unsigned way = address & 1;
  uint64_t& tag = sets[set].tag[way];
  uint8_t* word = &sets[set].line[way][address & 0x3C];
  const int hit = (operation == 24 || operation == 26 || operation == 28) ? HitWay(address) : -1;
  switch (operation)
  {
    case 7:
    case 12:
      break;
    case 16:  // index load tag
      WriteBackIfDirty(set, way);
      tagLo = static_cast<uint32_t>(tag & 0x7FF);
      break;
    case 17:  // index load data
      tagLo = uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24;
      break;
    case 18:  // index store tag: the page as TagLo gives it, the backed bit kept
      tag = (tagLo & 0xFFFFF000u) | (tag & kBacked) | (tagLo & 0x7FFu);
      break;
    case 19:  // index store data, without marking the line dirty
      for (unsigned i = 0; i < 4; i++)
        word[i] = static_cast<uint8_t>(tagLo >> (8 * i));
      break;
    case 20:  // index write back and invalidate
      WriteBackIfDirty(set, way);
      Invalidate(set, way);
      break;
    case 22:  // index invalidate
      Invalidate(set, way);
      break;
    case 24:  // hit write back and invalidate
      if (hit >= 0)
      {
        WriteBackIfDirty(set, hit);
        Invalidate(set, hit);
      }
      break;
    case 26:  // hit invalidate
      if (hit >= 0)
        Invalidate(set, hit);
      break;
    case 28:  // hit write back; the line stays valid
      if (hit >= 0)
        WriteBackIfDirty(set, hit);
      break;
    default:
    {
      char text[48];
      std::snprintf(text, sizeof(text), "Cache mode %x not implemented", operation);
      warnings.push_back(text);
      break;
    }
  }
}

void DataCacheModel::WriteBackAll()
{
  for (unsigned set = 0; set < 64; set++)
  {
    for (unsigned way = 0; way < 2; way++)
      WriteBackIfDirty(set, way);
  }
}

std::vector<std::string> DataCacheModel::TakeWarnings()
{
  std::vector<std::string> taken;
  taken.swap(warnings);
  return taken;
}

} // namespace eeref
