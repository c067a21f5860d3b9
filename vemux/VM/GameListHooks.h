// What the life cycle asks of the game list, whose library sits above it: the list registers its
// answers when it starts. Until then every question is answered as if there were no game list.
#pragma once

#include <cstdint>
#include <string>

class GameListHooks
{
public:
  virtual ~GameListHooks();

  // Books a finished play session of the serial.
  virtual void AccumulatePlayTime(const std::string& serial, int64_t now, uint64_t seconds);
  // The list's title of the image at the path; empty when the list has none.
  virtual std::string CustomTitle(const std::string& path);
  virtual bool SerialAndCRCForPath(const std::string& path, std::string* serial, uint32_t* crc);
  // The serial of the first entry with the CRC; empty when none has it.
  virtual std::string SerialForCRC(uint32_t crc);
};

namespace VMManager::Internal {

// Null restores the answers of no game list.
void SetGameListHooks(GameListHooks* hooks);
GameListHooks& RegisteredGameListHooks();

} // namespace VMManager::Internal
