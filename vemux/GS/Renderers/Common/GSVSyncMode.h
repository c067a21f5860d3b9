#pragma once

#include <cstdint>

// Presentation vsync modes as the GS device takes them.
enum class GSVSyncMode : uint8_t
{
  Off = 0,
  FIFO = 1,
  Mailbox = 2,
};
