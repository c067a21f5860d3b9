#pragma once

// A plain model of the EE data cache, written from the processor's rules and sharing no code with
// the emulator: 64 sets of two ways, 64-byte lines, write-back, least-recently-filled replacement,
// the CACHE instruction's operations. Slow and literal on purpose: tests compare the emulator's
// cache with it access by access.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace eeref {

// A 128-bit value; `low` holds bytes 0-7 (the EE is little-endian).
struct Quad
{
  uint64_t low = 0;
  uint64_t high = 0;

  bool operator==(const Quad&) const = default;
};

// The EE memory behind the cache. A location is a 64-bit number that names one byte of EE memory
// (the emulator uses the host address that the virtual map gives); tags keep its bits 12-63.
class DataCacheMemory
{
public:
  virtual ~DataCacheMemory() = default;
  // The location of `address`: what the virtual map's entry for its page plus the address gives.
  virtual uint64_t Locate(uint32_t address) const = 0;
  // The 64 bytes at `location` (a multiple of 64); false, and nothing moved, where no memory is.
  virtual bool ReadLine(uint64_t location, uint8_t* line) const = 0;
  virtual bool WriteLine(uint64_t location, const uint8_t* line) = 0;
};

// EE memory held in a byte array that sits at locations base .. base + size - 1. A page mapped
// with MapPage has location base + offset + (address & 0xFFF); an unmapped page has the location
// that the virtual map's unmapped entry gives, 0x8000000000000000 + address, which no array
// covers.
class ArrayMemory final : public DataCacheMemory
{
public:
  ArrayMemory(uint64_t location, size_t size);

  // Virtual page `page` (address >> 12) shows the 4 KiB of the array at `offset`.
  void MapPage(uint32_t page, size_t offset);

  uint64_t Locate(uint32_t address) const override;
  bool ReadLine(uint64_t location, uint8_t* line) const override;
  bool WriteLine(uint64_t location, const uint8_t* line) override;

  uint64_t base;
  std::vector<uint8_t> bytes;

private:
  std::map<uint32_t, size_t> pages_;
};

// The operations through which a scenario or a random sequence drives a data cache: the model
// below, or the emulator's cache behind an adapter that the test writes. Addresses are EE
// addresses; `backed` says whether the page is memory (false: the line fills with zeros and is
// never written back).
class DataCacheDriver
{
public:
  virtual ~DataCacheDriver() = default;
  // All tags and lines zero (eeResetDataCache); TagLo is left alone.
  virtual void Reset() = 0;
  // `bits` is 8, 16, 32 or 64; the value sits at (address & 63) rounded down to the width.
  virtual uint64_t Read(unsigned bits, uint32_t address, bool backed) = 0;
  virtual void Write(unsigned bits, uint32_t address, uint64_t value, bool backed) = 0;
  virtual Quad Read128(uint32_t address, bool backed) = 0;
  virtual void Write128(uint32_t address, const Quad& value, bool backed) = 0;
  // The CACHE instruction with operation = instruction bits 16-20 and the effective address.
  virtual void Cache(uint32_t operation, uint32_t address) = 0;
  // COP0 register 28, which operations 16 and 17 write and 18 and 19 read.
  virtual uint32_t TagLo() const = 0;
  virtual void SetTagLo(uint32_t value) = 0;
  virtual void WriteBackAll() = 0;
  virtual uint64_t Tag(unsigned set, unsigned way) const = 0;
  // The warning lines written since the last call, oldest first.
  virtual std::vector<std::string> TakeWarnings() = 0;
};

class DataCacheModel final : public DataCacheDriver
{
public:
  // Tag flag bits; bits 12-63 of a tag name the line's page by its location.
  static constexpr uint64_t kLock = 0x008;    // not chosen for refill while the other way is free of it
  static constexpr uint64_t kLrf = 0x010;     // toggled at every fill; victim = LRF0 XOR LRF1
  static constexpr uint64_t kValid = 0x020;
  static constexpr uint64_t kDirty = 0x040;
  static constexpr uint64_t kBacked = 0x800;  // only backed lines are written back

  struct Set
  {
    uint64_t tag[2];
    uint8_t line[2][64];
  };

  explicit DataCacheModel(DataCacheMemory& memory);

  // Finds the way that holds `address`, filling it on a miss; returns the set index.
  unsigned Lookup(uint32_t address, bool backed, unsigned* way);

  void Reset() override;
  uint64_t Read(unsigned bits, uint32_t address, bool backed) override;
  void Write(unsigned bits, uint32_t address, uint64_t value, bool backed) override;
  Quad Read128(uint32_t address, bool backed) override;
  void Write128(uint32_t address, const Quad& value, bool backed) override;
  void Cache(uint32_t operation, uint32_t address) override;
  uint32_t TagLo() const override { return tagLo; }
  void SetTagLo(uint32_t value) override { tagLo = value; }
  void WriteBackAll() override;
  uint64_t Tag(unsigned set, unsigned way) const override { return sets[set].tag[way]; }
  std::vector<std::string> TakeWarnings() override;

  std::array<Set, 64> sets{};
  uint32_t tagLo = 0;
  // "CACHE: SECOND WAY IS LOCKED." and "Cache mode %x not implemented", in order.
  std::vector<std::string> warnings;
  // Write-backs of backed lines whose tag (set by operation 18) names no memory; they are dropped.
  unsigned droppedWriteBacks = 0;

private:
  bool Hits(uint64_t tag, uint64_t location) const;
  // Writes a valid, dirty line back when it is backed and clears its dirty flag.
  void WriteBackIfDirty(unsigned set, unsigned way);
  // Tag AND 0x10, line zeroed.
  void Invalidate(unsigned set, unsigned way);
  // The way whose tag hits `address`, or -1.
  int HitWay(uint32_t address) const;
  // The access of `bytes` bytes at `address`: the line and offset it uses, dirty when writing.
  uint8_t* Access(uint32_t address, unsigned bytes, bool backed, bool write);

  DataCacheMemory& memory_;
};

} // namespace eeref
