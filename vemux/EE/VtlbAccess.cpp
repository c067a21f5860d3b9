#include "vemux/EE/VtlbAccess.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeDataCache.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kConfigDataCache = 1u << 16;

// s = entry + address, wrapping in 64 bits: non-negative is the host address, negative a
// handler page.
int64_t Locate(uint32_t address, int64_t* entry)
{
  *entry = vtlbVirtualMap[address >> kVtlbPageShift];
  return static_cast<int64_t>(static_cast<uint64_t>(*entry) + address);
}

template <typename T>
T LoadHost(int64_t host)
{
  T value;
  std::memcpy(&value, reinterpret_cast<const void*>(host), sizeof(T));
  return value;
}

template <typename T>
void StoreHost(int64_t host, T value)
{
  std::memcpy(reinterpret_cast<void*>(host), &value, sizeof(T));
}

// The switches of the data-cache model. The model is usually off, so the access path tests only
// its own switch, in a single load and test, and leaves the others to the out-of-line paths: each
// instruction less on that path lets the processor keep more of a walk's misses in flight.
bool CacheSwitchOn()
{
  return g_emulator_config.Cpu.Recompiler.EnableEECache;
}

bool CacheModelOn()
{
  const VemuxConfig::RecompilerOptions& recompiler = g_emulator_config.Cpu.Recompiler;
  return recompiler.EnableEECache && !eeRecompilerInUse() && (eeCpuRegs.cop0[Cop0::Config] & kConfigDataCache);
}

// Out of line, so the plain direct access needs no stack frame and saves no registers.
template <typename T>
__attribute__((noinline)) VEMUX_JIT_CALL T ReadWithCacheModel(uint32_t address, int64_t host)
{
  if (CacheModelOn() && vtlbIsCacheable(address))
    return eeDataCacheRead<T>(address, true);
  return LoadHost<T>(host);
}

template <typename T>
__attribute__((noinline)) VEMUX_JIT_CALL void WriteWithCacheModel(uint32_t address, int64_t host, T value)
{
  if (CacheModelOn() && vtlbIsCacheable(address))
    eeDataCacheWrite<T>(address, value, true);
  else
    StoreHost<T>(host, value);
}

template <typename T>
T Read(uint32_t address)
{
  int64_t entry;
  const int64_t s = Locate(address, &entry);
  if (s < 0)
  {
    const uint32_t id = static_cast<uint8_t>(entry);
    const auto read = reinterpret_cast<T(VEMUX_JIT_CALL*)(uint32_t)>(vtlbHandlerTable[kVtlbWidthIndex<T>][0][id]);
    return read(static_cast<uint32_t>(s) - id);
  }
  if (CacheSwitchOn())
    return ReadWithCacheModel<T>(address, s);
  return LoadHost<T>(s);
}

template <typename T>
void Write(uint32_t address, T value)
{
  int64_t entry;
  const int64_t s = Locate(address, &entry);
  if (s < 0)
  {
    const uint32_t id = static_cast<uint8_t>(entry);
    const auto write =
      reinterpret_cast<void(VEMUX_JIT_CALL*)(uint32_t, VtlbWriteValue<T>)>(vtlbHandlerTable[kVtlbWidthIndex<T>][1][id]);
    if constexpr (sizeof(T) == 16)
      write(static_cast<uint32_t>(s) - id, &value);
    else
      write(static_cast<uint32_t>(s) - id, value);
    return;
  }
  if (CacheSwitchOn())
    WriteWithCacheModel<T>(address, s, value);
  else
    StoreHost<T>(s, value);
}

template <typename T>
T Peek(uint32_t address, bool* valid)
{
  int64_t entry;
  const int64_t s = Locate(address, &entry);
  if (valid)
    *valid = s >= 0;
  return s >= 0 ? LoadHost<T>(s) : T{};
}

template <typename T>
bool Poke(uint32_t address, const T* value)
{
  int64_t entry;
  const int64_t s = Locate(address, &entry);
  if (s < 0)
    return false;
  StoreHost<T>(s, *value);
  return true;
}

// Calls `chunk` (host address, offset into the caller's bytes, length) for each page's part of
// the range; stops with false at the first page that is not direct or when `chunk` says so.
template <typename Chunk>
bool ForEachDirectChunk(uint32_t address, uint32_t size, Chunk chunk)
{
  uint32_t done = 0;
  while (done < size)
  {
    int64_t entry;
    const int64_t s = Locate(address, &entry);
    if (s < 0)
      return false;
    const uint32_t length = std::min(kVtlbPageSize - (address & kVtlbPageMask), size - done);
    if (!chunk(reinterpret_cast<uint8_t*>(s), done, length))
      return false;
    done += length;
    address += length;
  }
  return true;
}

} // namespace

bool eeDataCacheApplies(uint32_t address)
{
  return CacheModelOn() && vtlbIsCacheable(address);
}

VEMUX_JIT_CALL uint8_t vtlbRead8(uint32_t address)
{
  return Read<uint8_t>(address);
}

VEMUX_JIT_CALL uint16_t vtlbRead16(uint32_t address)
{
  return Read<uint16_t>(address);
}

VEMUX_JIT_CALL uint32_t vtlbRead32(uint32_t address)
{
  return Read<uint32_t>(address);
}

VEMUX_JIT_CALL uint64_t vtlbRead64(uint32_t address)
{
  return Read<uint64_t>(address);
}

VEMUX_JIT_CALL u128 vtlbRead128(uint32_t address)
{
  return Read<u128>(address);
}

VEMUX_JIT_CALL void vtlbWrite8(uint32_t address, uint8_t value)
{
  Write(address, value);
}

VEMUX_JIT_CALL void vtlbWrite16(uint32_t address, uint16_t value)
{
  Write(address, value);
}

VEMUX_JIT_CALL void vtlbWrite32(uint32_t address, uint32_t value)
{
  Write(address, value);
}

VEMUX_JIT_CALL void vtlbWrite64(uint32_t address, uint64_t value)
{
  Write(address, value);
}

VEMUX_JIT_CALL void vtlbWrite128(uint32_t address, const u128* value)
{
  Write(address, *value);
}

uint8_t vtlbPeek8(uint32_t address, bool* valid)
{
  return Peek<uint8_t>(address, valid);
}

uint16_t vtlbPeek16(uint32_t address, bool* valid)
{
  return Peek<uint16_t>(address, valid);
}

uint32_t vtlbPeek32(uint32_t address, bool* valid)
{
  return Peek<uint32_t>(address, valid);
}

uint64_t vtlbPeek64(uint32_t address, bool* valid)
{
  return Peek<uint64_t>(address, valid);
}

const uint8_t* vtlbDirectPage(uint32_t address)
{
  int64_t entry;
  const int64_t s = Locate(address & ~kVtlbPageMask, &entry);
  return s >= 0 ? reinterpret_cast<const uint8_t*>(s) : nullptr;
}

bool vtlbPoke8(uint32_t address, const uint8_t* value)
{
  return Poke(address, value);
}

bool vtlbPoke16(uint32_t address, const uint16_t* value)
{
  return Poke(address, value);
}

bool vtlbPoke32(uint32_t address, const uint32_t* value)
{
  return Poke(address, value);
}

bool vtlbPoke64(uint32_t address, const uint64_t* value)
{
  return Poke(address, value);
}

bool vtlbReadBytes(uint32_t address, void* destination, uint32_t size)
{
  uint8_t* out = static_cast<uint8_t*>(destination);
  return ForEachDirectChunk(address, size, [out](uint8_t* host, uint32_t offset, uint32_t length) {
    std::memcpy(out + offset, host, length);
    return true;
  });
}

bool vtlbWriteBytes(uint32_t address, const void* source, uint32_t size)
{
  const uint8_t* in = static_cast<const uint8_t*>(source);
  return ForEachDirectChunk(address, size, [in](uint8_t* host, uint32_t offset, uint32_t length) {
    std::memcpy(host, in + offset, length);
    return true;
  });
}

int vtlbCompareBytes(uint32_t address, const void* data, uint32_t size)
{
  const uint8_t* in = static_cast<const uint8_t*>(data);
  int result = 0;
  const bool direct = ForEachDirectChunk(address, size, [in, &result](uint8_t* host, uint32_t offset, uint32_t length) {
    result = std::memcmp(in + offset, host, length);
    return result == 0;
  });
  return direct || result != 0 ? result : -1;
}
