#include "vemux/GameList/GameList.h"

#include "common/TextUtil.h"
#include "vemux/GameList/GameListInternal.h"

#include <strings.h>

#include <cstring>

namespace {

std::recursive_mutex s_list_mutex;
std::vector<GameList::Entry> s_entries;
uint64_t s_generation = 0;

bool SamePathIgnoringCase(const std::string& stored, const char* path, size_t length)
{
  return stored.size() == length && strcasecmp(stored.c_str(), path) == 0;
}

} // namespace

std::vector<GameList::Entry>& GameList::Internal::Entries()
{
  return s_entries;
}

void GameList::Internal::BumpGeneration()
{
  s_generation++;
}

uint64_t GameList::Generation()
{
  return s_generation;
}

GameList::ListLock GameList::AcquireListLock()
{
  return ListLock(s_list_mutex);
}

uint32_t GameList::EntryCount()
{
  return static_cast<uint32_t>(s_entries.size());
}

const GameList::Entry* GameList::EntryAt(uint32_t index)
{
  return index < s_entries.size() ? &s_entries[index] : nullptr;
}

const GameList::Entry* GameList::LookupByPath(const char* path)
{
  const size_t length = std::strlen(path);
  for (const Entry& entry : s_entries)
  {
    if (SamePathIgnoringCase(entry.path, path, length))
      return &entry;
  }
  return nullptr;
}

const GameList::Entry* GameList::LookupByCRC(uint32_t crc)
{
  for (const Entry& entry : s_entries)
  {
    if (entry.crc == crc)
      return &entry;
  }
  return nullptr;
}

const GameList::Entry* GameList::LookupBySerialAndCRC(std::string_view serial, uint32_t crc)
{
  for (const Entry& entry : s_entries)
  {
    if (entry.crc == crc && TextUtil::EqualsIgnoreCase(entry.serial, serial))
      return &entry;
  }
  return nullptr;
}

std::string GameList::TitleForPath(const std::string& path)
{
  const ListLock lock = AcquireListLock();
  const Entry* entry = LookupByPath(path.c_str());
  return entry ? entry->title : std::string();
}
