#include "vemux/GameList/GameList.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/VM/CdvdIdentity.h"
#include "vemux/VM/Files/ElfImage.h"
#include "vemux/VM/Files/GameDatabase.h"
#include "vemux/VM/VMLifecycle.h"

namespace {

constexpr LogLevel kInfo = 3;

GameList::EntryType EntryTypeOfDisc(int32_t disc_type)
{
  switch (disc_type)
  {
    case CdvdDiscPs1Cd:
    case CdvdDiscPs1CdAudio:
      return GameList::EntryType::PS1Disc;
    case CdvdDiscPs2Cd:
    case CdvdDiscPs2CdAudio:
    case CdvdDiscPs2Dvd:
      return GameList::EntryType::PS2Disc;
    default:
      return GameList::EntryType::Invalid;
  }
}

const GameDatabase::TitleEntry* FindTitle(const std::string& serial)
{
  GameDatabase::EnsureLoaded();
  return GameDatabase::FindTitle(serial);
}

bool PopulateFromElf(const std::string& path, GameList::Entry* entry)
{
  ElfImage elf;
  if (!elf.LoadFromFile(path, false, nullptr))
  {
    LogError("Failed to parse ELF '%s'", path.c_str());
    return false;
  }
  entry->path = path;
  entry->serial.clear();
  entry->title = Path::StemPart(path);
  entry->type = GameList::EntryType::ELF;
  entry->region = GameList::Region::Other;
  entry->compatibility_rating = GameList::CompatibilityRating::Unknown;
  entry->crc = elf.ComputeCRC();
  entry->total_size = elf.GetData().size();

  // The disc the game's settings name for this ELF lends its serial, rating and region.
  const std::string disc_path = VMManager::DiscOverrideForElf(path);
  int32_t disc_type = 0;
  std::string disc_serial;
  uint32_t disc_crc = 0;
  if (!disc_path.empty() && GameList::GetIsoSerialAndCRC(disc_path, &disc_type, &disc_serial, &disc_crc))
  {
    entry->serial = std::move(disc_serial);
    if (const GameDatabase::TitleEntry* title = FindTitle(entry->serial))
    {
      entry->compatibility_rating = static_cast<GameList::CompatibilityRating>(title->compat);
      entry->region = GameList::ParseRegion(title->region);
    }
  }
  return true;
}

bool PopulateFromDisc(const std::string& path, GameList::Entry* entry)
{
  FileSystem::PathInfo info;
  if (!FileSystem::QueryPathInfo(path.c_str(), &info))
    return false;
  int32_t disc_type = 0;
  if (!GameList::GetIsoSerialAndCRC(path, &disc_type, &entry->serial, &entry->crc))
    return false;

  entry->path = path;
  entry->compatibility_rating = GameList::CompatibilityRating::Unknown;
  entry->type = EntryTypeOfDisc(disc_type);
  if (entry->type == GameList::EntryType::Invalid)
  {
    entry->total_size = 0;
    entry->title.clear();
    entry->region = GameList::Region::Other;
    return true;
  }

  entry->total_size = static_cast<uint64_t>(info.size);
  if (const GameDatabase::TitleEntry* title = FindTitle(entry->serial))
  {
    entry->title = title->name;
    entry->title_sort = title->name_sort;
    entry->title_en = title->name_en;
    entry->compatibility_rating = static_cast<GameList::CompatibilityRating>(title->compat);
    entry->region = GameList::ParseRegion(title->region);
  }
  else
  {
    entry->title = Path::StemPart(path);
    entry->region = GameList::Region::Other;
  }
  return true;
}

} // namespace

bool GameList::GetIsoSerialAndCRC(const std::string& path, int32_t* disc_type, std::string* serial, uint32_t* crc)
{
  Error error;
  // Identification takes the drive's source, so it never runs beside a machine that uses it.
  if (!cdvdTryLockSystem(&error))
  {
    Logger::FormatAndWrite(kInfo, kLogErrorColor, "(GameList::GetIsoSerialAndCRC) Cannot identify '{}': {}", path,
                           error.description);
    return false;
  }

  const CdvdSourceApi* previous = cdvdActiveSource;
  cdvdActiveSource = cdvdSourceApiTable[static_cast<size_t>(CdvdSourceType::Iso)];
  const bool opened = cdvdActiveSource->open(path, &error);
  if (opened)
  {
    cdvdResetDiscTypeCache();
    *disc_type = cdvdDetectDiscType();
    cdvdIdentifyDisc(serial, nullptr, nullptr, crc, nullptr);
  }
  else
  {
    Logger::FormatAndWrite(kInfo, kLogErrorColor, "(GameList::GetIsoSerialAndCRC) CDVD open of '{}' failed: {}", path,
                           error.description);
  }
  cdvdCloseSource();
  cdvdActiveSource = previous;
  cdvdUnlockSystem();
  return opened;
}

bool GameList::PopulateEntryFromPath(const std::string& path, Entry* entry)
{
  return VMManager::IsElfFileName(path) ? PopulateFromElf(path, entry) : PopulateFromDisc(path, entry);
}

bool GameList::GetSerialAndCRCForFilename(const char* path, std::string* serial, uint32_t* crc)
{
  {
    const ListLock lock = AcquireListLock();
    if (const Entry* entry = LookupByPath(path))
    {
      *serial = entry->serial;
      *crc = entry->crc;
      return true;
    }
  }
  Entry entry;
  const bool filled = PopulateEntryFromPath(path, &entry);
  if (filled)
  {
    *serial = std::move(entry.serial);
    *crc = entry.crc;
  }
  return filled;
}
