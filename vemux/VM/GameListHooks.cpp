#include "vemux/VM/GameListHooks.h"

#include "common/LinkDefaultReached.h"

#include <atomic>

GameListHooks::~GameListHooks() = default;

// Without a game list there is no play time to book.
void GameListHooks::AccumulatePlayTime(const std::string&, int64_t, uint64_t)
{
  LinkDefaultReached("GameListHooks::AccumulatePlayTime");
}

// Without a game list no image has a title of the list's.
std::string GameListHooks::CustomTitle(const std::string&)
{
  LinkDefaultReached("GameListHooks::CustomTitle");
  return {};
}

// Without a game list nothing is known of an image before it is opened.
bool GameListHooks::SerialAndCRCForPath(const std::string&, std::string*, uint32_t*)
{
  LinkDefaultReached("GameListHooks::SerialAndCRCForPath");
  return false;
}

// Without a game list no entry has the CRC.
std::string GameListHooks::SerialForCRC(uint32_t)
{
  LinkDefaultReached("GameListHooks::SerialForCRC");
  return {};
}

namespace {

GameListHooks s_no_game_list;
std::atomic<GameListHooks*> s_game_list_hooks{&s_no_game_list};

} // namespace

void VMManager::Internal::SetGameListHooks(GameListHooks* hooks)
{
  s_game_list_hooks.store(hooks ? hooks : &s_no_game_list, std::memory_order_release);
}

GameListHooks& VMManager::Internal::RegisteredGameListHooks()
{
  return *s_game_list_hooks.load(std::memory_order_acquire);
}
