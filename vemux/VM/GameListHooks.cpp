#include "vemux/VM/GameListHooks.h"

#include <atomic>

GameListHooks::~GameListHooks() = default;

void GameListHooks::AccumulatePlayTime(const std::string&, int64_t, uint64_t) {}

std::string GameListHooks::CustomTitle(const std::string&)
{
  return {};
}

bool GameListHooks::SerialAndCRCForPath(const std::string&, std::string*, uint32_t*)
{
  return false;
}

std::string GameListHooks::SerialForCRC(uint32_t)
{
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
