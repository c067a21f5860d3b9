#include "vemux/IPU/IpuBitstream.h"

#include "vemux/IPU/IpuFifo.h"
#include "vemux/IPU/IpuState.h"

#include <cstring>

namespace {

const uint8_t* WindowBytes()
{
  return &ipuBitstream.window[0][0];
}

// The 64 window bits from bitPos, first bit highest. bitPos is below 128, so the 9 bytes read
// stay inside the window.
uint64_t WindowBits64()
{
  const uint8_t* bytes = WindowBytes() + ipuBitstream.bitPos / 8;
  uint64_t value = 0;
  for (int i = 0; i < 8; i++)
    value = (value << 8) | bytes[i];
  const uint32_t shift = ipuBitstream.bitPos & 7;
  return shift ? (value << shift) | (bytes[8] >> (8 - shift)) : value;
}

// Drops the quadwords that bitPos has passed and that are loaded.
void DropPassedQuadwords()
{
  while (ipuBitstream.bitPos >= 128 && ipuBitstream.windowCount > 0)
  {
    if (ipuBitstream.windowCount == 2)
      std::memcpy(ipuBitstream.window[0], ipuBitstream.window[1], 16);
    ipuBitstream.windowCount--;
    ipuBitstream.bitPos -= 128;
  }
}

} // namespace

bool ipuBitstreamRefill(uint32_t bits)
{
  for (;;)
  {
    DropPassedQuadwords();
    if (ipuBitstream.windowCount * 128 >= ipuBitstream.bitPos + bits)
      return true;
    if (!ipuInFifoRead(ipuBitstream.window[ipuBitstream.windowCount]))
      return false;
    ipuBitstream.windowCount++;
  }
}

uint32_t ipuBitstreamPeek(uint32_t bits)
{
  return static_cast<uint32_t>(WindowBits64() >> (64 - bits));
}

void ipuBitstreamAdvance(uint32_t bits)
{
  ipuBitstream.bitPos += bits;
  // A skip past an empty window moves over data that has not arrived yet: bitPos stays beyond the
  // window until the refill has taken and dropped those quadwords, so no position is lost.
  if (ipuBitstream.bitPos < 128 || ipuBitstream.windowCount == 0)
    return;
  ipuBitstream.bitPos -= 128;
  if (ipuBitstream.windowCount == 2)
  {
    std::memcpy(ipuBitstream.window[0], ipuBitstream.window[1], 16);
    ipuBitstream.windowCount = 1;
  }
  else
  {
    ipuBitstream.windowCount = ipuInFifoRead(ipuBitstream.window[0]) ? 1 : 0;
  }
}

void ipuBitstreamSkip(uint32_t bits)
{
  if (!ipuBitstreamRefill(bits))
    ipuWaitingForInput = 1;
  ipuBitstreamAdvance(bits);
}

uint32_t ipuBitstreamTake(uint32_t bits)
{
  if (!ipuBitstreamRefill(bits))
    ipuWaitingForInput = 1;
  const uint32_t value = ipuBitstreamPeek(bits);
  ipuBitstreamAdvance(bits);
  return value;
}

bool ipuBitstreamRead64(uint8_t* destination)
{
  if (!ipuBitstreamRefill(64))
    return false;
  const uint64_t value = WindowBits64();
  for (int i = 0; i < 8; i++)
    destination[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
  ipuBitstreamAdvance(64);
  return true;
}

bool ipuReadPieces(uint8_t* destination, int32_t pieces)
{
  while (ipuCommand.resume[0] < pieces)
  {
    if (!ipuBitstreamRead64(destination + 8 * ipuCommand.resume[0]))
    {
      ipuWaitingForInput = 1;
      return false;
    }
    ipuCommand.resume[0]++;
  }
  return true;
}

void ipuBitstreamClear()
{
  std::memset(ipuBitstream.window, 0, sizeof(ipuBitstream.window));
  ipuBitstream.bitPos = 0;
  ipuBitstream.inCount = 0;
  ipuBitstream.windowCount = 0;
}

bool ipuFinishWithTop()
{
  if (!ipuBitstreamRefill(32))
  {
    ipuWaitingForInput = 1;
    return false;
  }
  ipuRegister32(IpuReg::Top) = ipuBitstreamPeek(32);
  ipuRegister32(IpuReg::Top + 4) = 0;
  ipuRegister32(IpuReg::Cmd + 4) = 0;
  ipuEndCommand();
  return true;
}

bool ipuSearchStartCode()
{
  if (!ipuBitstreamRefill(8))
  {
    ipuWaitingForInput = 1;
    return false;
  }
  if (ipuBitstreamPeek(8) != 0)
    return true;
  ipuBitstreamSkip((8 - (ipuBitstream.bitPos & 7)) & 7);
  for (;;)
  {
    if (!ipuBitstreamRefill(24))
    {
      ipuWaitingForInput = 1;
      return false;
    }
    const uint32_t v = ipuBitstreamPeek(24);
    if (v == 0)
    {
      ipuBitstreamSkip(8);
      continue;
    }
    ipuCtrl() |= v == 1 ? IpuCtrl::Scd : IpuCtrl::Ecd;
    return true;
  }
}
