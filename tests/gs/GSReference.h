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

// ---- The pixel pipeline, one pixel at a time, in GS units (colours 0..255, alpha 0x80 = 1.0) ----

struct Rgba
{
  int r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// TEX0.TFX (0 modulate, 1 decal, 2 highlight, 3 highlight2) of the vertex colour f and texel t;
// without TCC the alpha is the vertex's.
Rgba TextureFunction(int tfx, bool tcc, Rgba f, Rgba t);

// FOGCOL mixed in by the fog value: (C x F + FOGCOL x (255 - F)) >> 8 per colour channel.
Rgba Fog(Rgba c, int fog, Rgba fog_color);

// TEST.ATST: 0 never, 1 always, 2 less, 3 less or equal, 4 equal, 5 greater or equal, 6 greater,
// 7 not equal, of the source alpha against AREF.
bool AlphaTestPasses(int atst, int alpha, int aref);

// ALPHA's (A - B) x C >> 7 + D for one colour channel: A, B, D select 0 Cs, 1 Cd, 2 zero; C selects
// 0 As, 1 Ad, 2 FIX. COLCLAMP clamps to 0..255, otherwise the low eight bits are kept.
int BlendChannel(int a, int b, int c, int d, int cs, int cd, int as, int ad, int fix, bool colclamp);
Rgba Blend(int a, int b, int c, int d, Rgba cs, Rgba cd, int fix, bool colclamp);

// The frame pixel after one pixel of a draw: the alpha test (TEST.ATST, AREF) with its fail mode
// (TEST.AFAIL: 0 keep, 1 frame only, 2 depth only, 3 RGB only), the destination-alpha test
// (TEST.DATE with DATM: the pixel is drawn only when the frame's alpha bit equals DATM), the blend
// when ABE, FBA setting the written alpha's top bit, and the frame format's storage (PSMCT16
// keeps five bits per colour channel and the alpha bit). `source` is the shaded colour.
struct PixelState
{
  int atst = 1, aref = 0, afail = 0;
  bool date = false, datm = false;
  bool abe = false;
  int blend_a = 0, blend_b = 1, blend_c = 0, blend_d = 1, fix = 0x80;
  bool colclamp = true;
  bool fba = false;
  bool frame16 = false;
};
Rgba WritePixel(const PixelState& s, Rgba source, Rgba frame);

// A colour as a PSMCT16 frame stores and returns it (bits 3-7 of each channel, alpha 0x80 or 0).
Rgba Frame16(Rgba c);

} // namespace gsref
