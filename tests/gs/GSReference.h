#pragma once

// Plain models of the GS local memory, written from its rules (page and block arrangement, the
// element order inside a block, the host packing of transfers) without any of the tables or
// vector code under test.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gsref {

// The 13 formats with a layout and transfers of their own (every one but PS24).
inline constexpr uint32_t kTransferFormats[] = {0x00, 0x01, 0x02, 0x0A, 0x13, 0x14, 0x1B,
                                                0x24, 0x2C, 0x30, 0x31, 0x32, 0x3A};

// Element index of pixel (x, y) inside a block of the 32-, 16-, 8- or 4-bit family.
uint32_t ElementInBlock(int family_bits, uint32_t x, uint32_t y);

// Element of pixel (x, y) of buffer (bp, bw) in format psm, reduced into the 4 MiB memory (in
// elements of the format's storage width). Only the 14 named formats.
uint32_t ElementAddress(uint32_t psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw);

// The block (0..0x3FFF) that holds pixel (x, y) of buffer (bp, bw) in format psm.
uint32_t BlockNumber(uint32_t psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw);

// Storage bits per element (32, 16, 8, 4) and host bits per pixel of a transfer.
int StorageBits(uint32_t psm);
int TransferBits(uint32_t psm);

// The pixel value a transfer moves (the word, the low 24 bits, the halfword, the index) of pixel
// (x, y), read from 4 MiB of local memory.
uint32_t ReadPixel(const uint8_t* memory, uint32_t psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw);

// 4 MiB of local memory addressed pixel by pixel.
class Memory
{
public:
  Memory();
  explicit Memory(const uint8_t* bytes);

  uint32_t ReadPixel(uint32_t psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw) const;
  void WritePixel(uint32_t psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw, uint32_t value);

  std::vector<uint8_t> bytes;
};

struct Transfer
{
  uint32_t psm, bp, bw;
  uint32_t x, y, w, h;
};

// Pixel i of the host stream goes to (x + i % w, y + i / w), x wrapping at 2048; 4-bit pixels are
// one continuous nibble stream, low nibble first; a partial last pixel and pixels past the
// rectangle are dropped.
void WriteTransfer(Memory& mem, const Transfer& t, const uint8_t* data, size_t len);
std::vector<uint8_t> ReadTransfer(const Memory& mem, const Transfer& t, size_t len);

} // namespace gsref
