#include "vemux/GameList/GameList.h"

#include "vemux/GameList/GameListPlayTime.h"
#include "vemux/VM/GameListHooks.h"

namespace {

class ListHooks final : public GameListHooks
{
public:
  void AccumulatePlayTime(const std::string& serial, int64_t now, uint64_t seconds) override
  {
    GameList::AccumulatePlayTime(serial, now, static_cast<int64_t>(seconds));
  }

  std::string CustomTitle(const std::string& path) override { return GameList::TitleForPath(path); }

  bool SerialAndCRCForPath(const std::string& path, std::string* serial, uint32_t* crc) override
  {
    return GameList::GetSerialAndCRCForFilename(path.c_str(), serial, crc);
  }

  std::string SerialForCRC(uint32_t crc) override
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    const GameList::Entry* entry = GameList::LookupByCRC(crc);
    return entry ? entry->serial : std::string();
  }
};

ListHooks s_hooks;

} // namespace

void GameList::Initialize()
{
  VMManager::Internal::SetGameListHooks(&s_hooks);
}
