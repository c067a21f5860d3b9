#include "common/MD5Digest.h"

#include <bit>
#include <cstring>

namespace {

uint32_t LoadLittle32(const uint8_t* p)
{
  uint32_t value;
  std::memcpy(&value, p, sizeof(value)); // x86 is little-endian, as MD5 words are
  return value;
}

void StoreLittle32(uint8_t* p, uint32_t value)
{
  std::memcpy(p, &value, sizeof(value));
}

// One step: a = b + rotl(a + f(b, c, d) + word + constant, shift).
template <typename F>
inline void Step(F f, uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, uint32_t constant, int shift)
{
  a = b + std::rotl(a + f(b, c, d) + word + constant, shift);
}

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

} // namespace

MD5Context::MD5Context()
{
  Restart();
}

void MD5Context::Restart()
{
  m_state[0] = 0x67452301;
  m_state[1] = 0xEFCDAB89;
  m_state[2] = 0x98BADCFE;
  m_state[3] = 0x10325476;
  m_bit_count[0] = 0;
  m_bit_count[1] = 0;
}

void MD5Context::AddBytes(const void* data, uint32_t length)
{
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const uint32_t used = (m_bit_count[0] >> 3) & 63;

  const uint64_t bits = (static_cast<uint64_t>(m_bit_count[1]) << 32 | m_bit_count[0]) + static_cast<uint64_t>(length) * 8;
  m_bit_count[0] = static_cast<uint32_t>(bits);
  m_bit_count[1] = static_cast<uint32_t>(bits >> 32);

  if (used != 0)
  {
    const uint32_t room = 64 - used;
    if (length < room)
    {
      std::memcpy(m_block + used, bytes, length);
      return;
    }
    std::memcpy(m_block + used, bytes, room);
    ProcessBlock(m_block);
    bytes += room;
    length -= room;
  }
  for (; length >= 64; bytes += 64, length -= 64)
    ProcessBlock(bytes);
  std::memcpy(m_block, bytes, length);
}

void MD5Context::Finish(uint8_t digest[16])
{
  const uint32_t used = (m_bit_count[0] >> 3) & 63;
  m_block[used] = 0x80;
  if (used + 1 > 56)
  {
    std::memset(m_block + used + 1, 0, 64 - (used + 1));
    ProcessBlock(m_block);
    std::memset(m_block, 0, 56);
  }
  else
  {
    std::memset(m_block + used + 1, 0, 56 - (used + 1));
  }
  StoreLittle32(m_block + 56, m_bit_count[0]);
  StoreLittle32(m_block + 60, m_bit_count[1]);
  ProcessBlock(m_block);
  for (int i = 0; i < 4; i++)
    StoreLittle32(digest + 4 * i, m_state[i]);
}

void MD5Context::ProcessBlock(const uint8_t* block)
{
  uint32_t x[16];
  for (int i = 0; i < 16; i++)
    x[i] = LoadLittle32(block + 4 * i);
  uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];

  Step(F, a, b, c, d, x[0], 0xd76aa478, 7);
  Step(F, d, a, b, c, x[1], 0xe8c7b756, 12);
  Step(F, c, d, a, b, x[2], 0x242070db, 17);
  Step(F, b, c, d, a, x[3], 0xc1bdceee, 22);
  Step(F, a, b, c, d, x[4], 0xf57c0faf, 7);
  Step(F, d, a, b, c, x[5], 0x4787c62a, 12);
  Step(F, c, d, a, b, x[6], 0xa8304613, 17);
  Step(F, b, c, d, a, x[7], 0xfd469501, 22);
  Step(F, a, b, c, d, x[8], 0x698098d8, 7);
  Step(F, d, a, b, c, x[9], 0x8b44f7af, 12);
  Step(F, c, d, a, b, x[10], 0xffff5bb1, 17);
  Step(F, b, c, d, a, x[11], 0x895cd7be, 22);
  Step(F, a, b, c, d, x[12], 0x6b901122, 7);
  Step(F, d, a, b, c, x[13], 0xfd987193, 12);
  Step(F, c, d, a, b, x[14], 0xa679438e, 17);
  Step(F, b, c, d, a, x[15], 0x49b40821, 22);

  Step(G, a, b, c, d, x[1], 0xf61e2562, 5);
  Step(G, d, a, b, c, x[6], 0xc040b340, 9);
  Step(G, c, d, a, b, x[11], 0x265e5a51, 14);
  Step(G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
  Step(G, a, b, c, d, x[5], 0xd62f105d, 5);
  Step(G, d, a, b, c, x[10], 0x02441453, 9);
  Step(G, c, d, a, b, x[15], 0xd8a1e681, 14);
  Step(G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
  Step(G, a, b, c, d, x[9], 0x21e1cde6, 5);
  Step(G, d, a, b, c, x[14], 0xc33707d6, 9);
  Step(G, c, d, a, b, x[3], 0xf4d50d87, 14);
  Step(G, b, c, d, a, x[8], 0x455a14ed, 20);
  Step(G, a, b, c, d, x[13], 0xa9e3e905, 5);
  Step(G, d, a, b, c, x[2], 0xfcefa3f8, 9);
  Step(G, c, d, a, b, x[7], 0x676f02d9, 14);
  Step(G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

  Step(H, a, b, c, d, x[5], 0xfffa3942, 4);
  Step(H, d, a, b, c, x[8], 0x8771f681, 11);
  Step(H, c, d, a, b, x[11], 0x6d9d6122, 16);
  Step(H, b, c, d, a, x[14], 0xfde5380c, 23);
  Step(H, a, b, c, d, x[1], 0xa4beea44, 4);
  Step(H, d, a, b, c, x[4], 0x4bdecfa9, 11);
  Step(H, c, d, a, b, x[7], 0xf6bb4b60, 16);
  Step(H, b, c, d, a, x[10], 0xbebfbc70, 23);
  Step(H, a, b, c, d, x[13], 0x289b7ec6, 4);
  Step(H, d, a, b, c, x[0], 0xeaa127fa, 11);
  Step(H, c, d, a, b, x[3], 0xd4ef3085, 16);
  Step(H, b, c, d, a, x[6], 0x04881d05, 23);
  Step(H, a, b, c, d, x[9], 0xd9d4d039, 4);
  Step(H, d, a, b, c, x[12], 0xe6db99e5, 11);
  Step(H, c, d, a, b, x[15], 0x1fa27cf8, 16);
  Step(H, b, c, d, a, x[2], 0xc4ac5665, 23);

  Step(I, a, b, c, d, x[0], 0xf4292244, 6);
  Step(I, d, a, b, c, x[7], 0x432aff97, 10);
  Step(I, c, d, a, b, x[14], 0xab9423a7, 15);
  Step(I, b, c, d, a, x[5], 0xfc93a039, 21);
  Step(I, a, b, c, d, x[12], 0x655b59c3, 6);
  Step(I, d, a, b, c, x[3], 0x8f0ccc92, 10);
  Step(I, c, d, a, b, x[10], 0xffeff47d, 15);
  Step(I, b, c, d, a, x[1], 0x85845dd1, 21);
  Step(I, a, b, c, d, x[8], 0x6fa87e4f, 6);
  Step(I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
  Step(I, c, d, a, b, x[6], 0xa3014314, 15);
  Step(I, b, c, d, a, x[13], 0x4e0811a1, 21);
  Step(I, a, b, c, d, x[4], 0xf7537e82, 6);
  Step(I, d, a, b, c, x[11], 0xbd3af235, 10);
  Step(I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
  Step(I, b, c, d, a, x[9], 0xeb86d391, 21);

  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
}
