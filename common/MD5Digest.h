#pragma once

#include <cstdint>

// MD5 digests (RFC 1321), used as cache keys.
class MD5Context
{
public:
  MD5Context();

  void Restart();
  void AddBytes(const void* data, uint32_t length);
  // Pads, appends the bit count and writes the 16-byte digest. The context is not reset.
  void Finish(uint8_t digest[16]);
  // The RFC 1321 compression step over one 64-byte block.
  void ProcessBlock(const uint8_t* block);

private:
  uint32_t m_state[4];
  uint32_t m_bit_count[2]; // low word, high word
  uint8_t m_block[64];
};
