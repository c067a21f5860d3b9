// The two stages of an UNPACK command on the EE side: the setup when the VIFcode is taken, and the
// data stage that gathers data split over packets and hands the complete data to the unpack
// loops, or for VIF1 in VU1-thread mode to that thread.
#pragma once

#include <cstdint>

// The most data one UNPACK carries.
inline constexpr uint32_t kVifUnpackBufferBytes = 4096;

// The data of an UNPACK that arrives in more than one piece, with 16 zero bytes behind the largest
// one so that the loops never read past it.
struct VifUnpackContext
{
  alignas(16) uint8_t buffer[kVifUnpackBufferBytes + 16];
  uint32_t byteCount;
  uint32_t vif;
};
extern VifUnpackContext vifUnpackContexts[2];

void vifStartUnpack(uint32_t unit);
// `data` points at the next packet word; the words consumed.
uint32_t vifTakeUnpackData(uint32_t unit, const uint32_t* data);
void vifResetUnpack(uint32_t unit);
