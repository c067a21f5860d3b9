// How much GS data a PATH1 kick sends from VU1 memory: one tag's worth or the walk of the whole
// tag chain, by the XGKick game fix, the flush request and the VU1 recompiler setting.
#include "vemux/DMA/GifUnit.h"

#include "vemux/Config/Config.h"

#include "common/Logger.h"

#include <cstring>

namespace {

constexpr uint32_t kVu1MemoryMask = 0x3FFF;
constexpr uint32_t kEndOfPacket = 1u << 31;
constexpr uint32_t kLargestSingleTag = 0x3FEF;

struct Tag
{
  uint32_t dataBytes;
  bool eop;
};

Tag ReadTag(const uint8_t* memory, uint32_t address)
{
  uint64_t low;
  std::memcpy(&low, memory + (address & kVu1MemoryMask), sizeof(low));
  const uint32_t nloop = static_cast<uint32_t>(low & 0x7FFF);
  const uint32_t flg = static_cast<uint32_t>((low >> 58) & 3);
  uint32_t nreg = static_cast<uint32_t>(low >> 60);
  if (nreg == 0)
    nreg = 16;
  uint32_t bytes;
  if (flg == 0)
    bytes = 16 * nloop * nreg;
  else if (flg == 1)
    bytes = (8 * nloop * nreg + 8) & ~15u;
  else
    bytes = 16 * nloop;
  return {bytes, (low & 0x8000) != 0};
}

void LogOversize()
{
  LogVerboseWarning("Gif Unit - GS packet size exceeded VU memory size!");
}

uint32_t ChainSize(const uint8_t* memory, uint32_t address, uint32_t max_size, bool mark_end)
{
  uint32_t total = 0;
  for (;;)
  {
    const Tag tag = ReadTag(memory, address);
    total += 16 + tag.dataBytes;
    address += 16 + tag.dataBytes;
    if (total > kVu1MemoryMask)
    {
      LogOversize();
      return 0;
    }
    if (total >= max_size)
      return max_size;
    if (tag.eop)
      return mark_end ? total | kEndOfPacket : total;
  }
}

uint32_t SingleTagSize(const uint8_t* memory, uint32_t address, uint32_t max_size)
{
  const Tag tag = ReadTag(memory, address);
  if (tag.dataBytes > kLargestSingleTag)
  {
    LogOversize();
    return 0;
  }
  const uint32_t size = 16 + tag.dataBytes;
  if (max_size <= size)
    return max_size;
  return size | (tag.eop ? kEndOfPacket : 0);
}

} // namespace

uint32_t GifUnit::Path1PacketSize(uint32_t, const uint8_t* memory, uint32_t address, uint32_t maxSize, bool flush)
{
  return Path1PacketSizeFor(g_emulator_config.Cpu.Recompiler.EnableVU1, memory, address, maxSize, flush);
}

uint32_t GifUnit::Path1PacketSizeFor(bool recompiler, const uint8_t* memory, uint32_t address, uint32_t maxSize,
                                     bool flush)
{
  const bool fix = g_emulator_config.Gamefixes.XGKick;
  if (fix)
    return flush ? ChainSize(memory, address, maxSize, true) : SingleTagSize(memory, address, maxSize);
  if (flush)
    return ChainSize(memory, address, maxSize, !recompiler);
  return recompiler ? ChainSize(memory, address, maxSize, false) : SingleTagSize(memory, address, maxSize);
}
