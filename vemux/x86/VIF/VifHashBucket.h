// The cache of compiled unpack routines of one VIF: 65536 chains, one per bucket key, each an
// aligned array of records ended by a record whose code pointer is null.
#pragma once

#include <cstdint>

// One compiled routine and the settings it was compiled for.
struct VifUnpackRecord
{
  // Bits 0-7 NUM, bits 8-12 the command's low 5 bits, bit 13 USN.
  uint16_t key;
  // Bytes of VU memory the routine writes, capped at 0xFFFF.
  uint16_t length;
  // MASK when masking applies, else 0.
  uint32_t mask;
  // MODE | alignment << 8 | CL << 16 | WL << 24.
  uint32_t settings;
  const uint8_t* code;
};

class HashBucket
{
public:
  static constexpr uint32_t kBuckets = 65536;

  HashBucket() = default;
  ~HashBucket();
  HashBucket(const HashBucket&) = delete;
  HashBucket& operator=(const HashBucket&) = delete;

  // The record of the same key, mask and settings, or null.
  const VifUnpackRecord* find(uint16_t key, uint32_t mask, uint32_t settings) const;
  // Appends the record to its key's chain.
  void add(const VifUnpackRecord& record);
  // Every chain becomes empty.
  void reset();

private:
  void release();

  VifUnpackRecord* m_chains[kBuckets] = {};
};
