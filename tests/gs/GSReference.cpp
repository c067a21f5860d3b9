#include "GSReference.h"

#include "vemux/GS/GSPsm.h"

#include <cstring>

namespace gsref {

namespace {

constexpr size_t kMemorySize = 0x400000;

// Block numbers of a page as the GS arranges them, by block row.
constexpr uint8_t kBlocks32[4][8] = {
  {0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23}, {8, 9, 12, 13, 24, 25, 28, 29}, {10, 11, 14, 15, 26, 27, 30, 31}};
constexpr uint8_t kBlocks16[8][4] = {{0, 2, 8, 10},   {1, 3, 9, 11},   {4, 6, 12, 14},  {5, 7, 13, 15},
                                     {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
constexpr uint8_t kBlocks16S[8][4] = {{0, 2, 16, 18}, {1, 3, 17, 19},   {8, 10, 24, 26}, {9, 11, 25, 27},
                                      {4, 6, 20, 22}, {5, 7, 21, 23}, {12, 14, 28, 30}, {13, 15, 29, 31}};

struct Geometry
{
  int family;  // 32, 16, 8 or 4
  uint32_t block_w, block_h, page_w, page_h;
  bool half_width_pages;  // pages per row = bw / 2
  uint32_t (*block)(uint32_t row, uint32_t column);
};

uint32_t Block32(uint32_t r, uint32_t c) { return kBlocks32[r][c]; }
uint32_t Block16(uint32_t r, uint32_t c) { return kBlocks16[r][c]; }
uint32_t Block16S(uint32_t r, uint32_t c) { return kBlocks16S[r][c]; }

Geometry GeometryOf(uint32_t psm)
{
  switch (psm)
  {
    case GSPsm::C_16:
    case GSPsm::Z_16: return {16, 16, 8, 64, 64, false, Block16};
    case GSPsm::C_16S:
    case GSPsm::Z_16S: return {16, 16, 8, 64, 64, false, Block16S};
    case GSPsm::P_8: return {8, 16, 16, 128, 64, true, Block32};
    case GSPsm::P_4: return {4, 32, 16, 128, 128, true, Block16};
    default: return {32, 8, 8, 64, 32, false, Block32};
  }
}

bool IsDepth(uint32_t psm)
{
  return psm == GSPsm::Z_32 || psm == GSPsm::Z_24 || psm == GSPsm::Z_16 || psm == GSPsm::Z_16S;
}

uint32_t Word(const uint8_t* m, uint32_t e)
{
  uint32_t w;
  std::memcpy(&w, &m[e * 4], 4);
  return w;
}

void SetWord(std::vector<uint8_t>& m, uint32_t e, uint32_t w)
{
  std::memcpy(&m[e * 4], &w, 4);
}

uint32_t HostPixel(const uint8_t* data, int bits, size_t i)
{
  switch (bits)
  {
    case 32: return data[4 * i] | data[4 * i + 1] << 8 | data[4 * i + 2] << 16 | static_cast<uint32_t>(data[4 * i + 3]) << 24;
    case 24: return data[3 * i] | data[3 * i + 1] << 8 | data[3 * i + 2] << 16;
    case 16: return data[2 * i] | data[2 * i + 1] << 8;
    case 8: return data[i];
    default: return (data[i / 2] >> (i % 2 * 4)) & 0xF;
  }
}

void PutHostPixel(std::vector<uint8_t>& out, int bits, size_t i, uint32_t v)
{
  switch (bits)
  {
    case 32:
    case 24:
    case 16:
      for (int b = 0; b < bits / 8; b++)
        out[i * bits / 8 + b] = static_cast<uint8_t>(v >> (8 * b));
      break;
    case 8: out[i] = static_cast<uint8_t>(v); break;
    default: out[i / 2] = static_cast<uint8_t>(out[i / 2] | v << (i % 2 * 4)); break;
  }
}

} // namespace

uint32_t ElementInBlock(int family_bits, uint32_t x, uint32_t y)
{
  const uint32_t c = y >> 2, r = y & 3, k = x & 7, s = (r >> 1) ^ (c & 1);
  switch (family_bits)
  {
    case 32: return 16 * (y >> 1) + 4 * (x >> 1) + 2 * (y & 1) + (x & 1);
    case 16: return 32 * (y >> 1) + 8 * ((x & 7) >> 1) + 4 * (y & 1) + 2 * (x & 1) + (x >> 3);
    case 8: return 64 * c + 16 * (((k >> 1) + 2 * s) & 3) + 4 * (k & 1) + 2 * (x >> 3) + 8 * (r & 1) + (r >> 1);
    default: return 128 * c + 32 * (((k >> 1) + 2 * s) & 3) + 8 * (k & 1) + 2 * (x >> 3) + 16 * (r & 1) + (r >> 1);
  }
}

uint32_t ElementAddress(uint32_t psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw)
{
  const Geometry g = GeometryOf(psm);
  x %= 2048;
  const uint32_t pages_per_row = g.half_width_pages ? bw / 2 : bw;
  const uint32_t page = (y / g.page_h) * pages_per_row + x / g.page_w;
  uint32_t block = bp + page * 32 + g.block((y % g.page_h) / g.block_h, (x % g.page_w) / g.block_w);
  block %= 0x4000;
  if (IsDepth(psm))
    block ^= 0x18;
  const uint32_t elements_per_block = 256 * 8 / g.family;
  return block * elements_per_block + ElementInBlock(g.family, x % g.block_w, y % g.block_h);
}

uint32_t BlockNumber(uint32_t psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw)
{
  return ElementAddress(psm, x, y, bp, bw) / (2048 / GeometryOf(psm).family);
}

int StorageBits(uint32_t psm)
{
  return GeometryOf(psm).family;
}

int TransferBits(uint32_t psm)
{
  switch (psm)
  {
    case GSPsm::C_24:
    case GSPsm::Z_24: return 24;
    case GSPsm::C_16:
    case GSPsm::C_16S:
    case GSPsm::Z_16:
    case GSPsm::Z_16S: return 16;
    case GSPsm::P_8:
    case GSPsm::P_8H: return 8;
    case GSPsm::P_4:
    case GSPsm::P_4HL:
    case GSPsm::P_4HH: return 4;
    default: return 32;
  }
}

Memory::Memory()
  : bytes(kMemorySize, 0)
{
}

Memory::Memory(const uint8_t* data)
  : bytes(data, data + kMemorySize)
{
}

uint32_t Memory::ReadPixel(uint32_t psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw) const
{
  return gsref::ReadPixel(bytes.data(), psm, x, y, bp, bw);
}

uint32_t ReadPixel(const uint8_t* bytes, uint32_t psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw)
{
  const uint32_t e = ElementAddress(psm, x, y, bp, bw);
  switch (psm)
  {
    case GSPsm::C_24:
    case GSPsm::Z_24: return Word(bytes, e) & 0xFFFFFF;
    case GSPsm::C_16:
    case GSPsm::C_16S:
    case GSPsm::Z_16:
    case GSPsm::Z_16S: return bytes[2 * e] | bytes[2 * e + 1] << 8;
    case GSPsm::P_8: return bytes[e];
    case GSPsm::P_4: return (bytes[e / 2] >> (e % 2 * 4)) & 0xF;
    case GSPsm::P_8H: return Word(bytes, e) >> 24;
    case GSPsm::P_4HL: return (Word(bytes, e) >> 24) & 0xF;
    case GSPsm::P_4HH: return Word(bytes, e) >> 28;
    default: return Word(bytes, e);
  }
}

void Memory::WritePixel(uint32_t psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw, uint32_t v)
{
  const uint32_t e = ElementAddress(psm, x, y, bp, bw);
  const uint32_t w = psm == GSPsm::C_16 || psm == GSPsm::C_16S || psm == GSPsm::Z_16 || psm == GSPsm::Z_16S ||
                             psm == GSPsm::P_8 || psm == GSPsm::P_4
                       ? 0
                       : Word(bytes.data(), e);
  switch (psm)
  {
    case GSPsm::C_24:
    case GSPsm::Z_24: SetWord(bytes, e, (w & 0xFF000000) | (v & 0xFFFFFF)); break;
    case GSPsm::C_16:
    case GSPsm::C_16S:
    case GSPsm::Z_16:
    case GSPsm::Z_16S:
      bytes[2 * e] = static_cast<uint8_t>(v);
      bytes[2 * e + 1] = static_cast<uint8_t>(v >> 8);
      break;
    case GSPsm::P_8: bytes[e] = static_cast<uint8_t>(v); break;
    case GSPsm::P_4:
    {
      const int shift = e % 2 * 4;
      bytes[e / 2] = static_cast<uint8_t>((bytes[e / 2] & ~(0xF << shift)) | (v & 0xF) << shift);
      break;
    }
    case GSPsm::P_8H: SetWord(bytes, e, (w & 0x00FFFFFF) | v << 24); break;
    case GSPsm::P_4HL: SetWord(bytes, e, (w & ~0x0F000000u) | (v & 0xF) << 24); break;
    case GSPsm::P_4HH: SetWord(bytes, e, (w & 0x0FFFFFFF) | v << 28); break;
    default: SetWord(bytes, e, v); break;
  }
}

void WriteTransfer(Memory& mem, const Transfer& t, const uint8_t* data, size_t len)
{
  const int bits = TransferBits(t.psm);
  const size_t pixels = len * 8 / bits;
  for (size_t i = 0; i < pixels && i < size_t{t.w} * t.h; i++)
    mem.WritePixel(t.psm, t.x + i % t.w, t.y + i / t.w, t.bp, t.bw, HostPixel(data, bits, i));
}

std::vector<uint8_t> ReadTransfer(const Memory& mem, const Transfer& t, size_t len)
{
  const int bits = TransferBits(t.psm);
  std::vector<uint8_t> out(len, 0);
  const size_t pixels = len * 8 / bits;
  for (size_t i = 0; i < pixels && i < size_t{t.w} * t.h; i++)
    PutHostPixel(out, bits, i, mem.ReadPixel(t.psm, t.x + i % t.w, t.y + i / t.w, t.bp, t.bw));
  return out;
}

} // namespace gsref
