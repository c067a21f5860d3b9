#include "GifFuzz.h"

#include <string.h>

#include "BridgeScene.h"

void fuzz_seed(FuzzRng* rng, uint64_t seed)
{
  rng->state = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
}

uint64_t fuzz_next(FuzzRng* rng)
{
  /* splitmix64 */
  uint64_t z = (rng->state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint32_t fuzz_below(FuzzRng* rng, uint32_t n)
{
  return (uint32_t)(fuzz_next(rng) % n);
}

static uint64_t low_bits(unsigned bits)
{
  return bits >= 64 ? ~0ull : ((uint64_t)1 << bits) - 1;
}

uint64_t fuzz_edge(FuzzRng* rng, unsigned bits)
{
  switch (fuzz_below(rng, 6))
  {
    case 0: return 0;
    case 1: return low_bits(bits);
    case 2: return bits >= 64 ? 0 : (uint64_t)1 << bits; /* spills into the next field */
    case 3: return ~0ull;
    default: return fuzz_next(rng) & low_bits(bits);
  }
}

/* A field value: mostly one of `usual` (when given), otherwise an edge value. */
static uint64_t pick(FuzzRng* rng, const uint64_t* usual, size_t count, unsigned bits)
{
  if (count && fuzz_below(rng, 3) != 0)
    return usual[fuzz_below(rng, (uint32_t)count)] & low_bits(bits);
  return fuzz_edge(rng, bits) & low_bits(bits + 1);
}

#define PICK(rng, list, bits) pick(rng, list, sizeof(list) / sizeof(list[0]), bits)
#define EDGE(rng, bits) pick(rng, NULL, 0, bits)

/* Every storage format the GS defines, and some it does not. */
static const uint64_t kPsms[] = {0x00, 0x01, 0x02, 0x0A, 0x13, 0x14, 0x1B, 0x24, 0x2C, 0x30, 0x31, 0x32, 0x3A,
                                 0x03, 0x09, 0x1F, 0x3F};
static const uint64_t kClutPsms[] = {0x00, 0x02, 0x0A, 0x01, 0x0F};

static uint32_t float_bits(FuzzRng* rng)
{
  static const uint32_t edges[] = {
      0x00000000u, 0x80000000u, 0x7FC00000u, 0xFFC00000u, 0x7F800000u, 0xFF800000u, 0x00000001u,
      0x807FFFFFu, 0x7F7FFFFFu, 0x3F800000u, 0x3F000000u, 0x4B000000u, 0x00800000u, 0x3A800000u,
  };
  if (fuzz_below(rng, 4) == 0)
    return (uint32_t)fuzz_next(rng);
  return edges[fuzz_below(rng, sizeof(edges) / sizeof(edges[0]))];
}

/* A 12.4 screen coordinate: inside the usual frames, on the 2048 edge, or anywhere. */
static uint64_t coordinate(FuzzRng* rng)
{
  switch (fuzz_below(rng, 10))
  {
    case 0: return (uint64_t)fuzz_below(rng, 64) << 4;
    case 1: return 2047u << 4 | 15u;
    case 2: return 2048u << 4;
    case 3: return 0xFFFF;
    case 4: return fuzz_next(rng) & 0xFFFF;
    default: return (uint64_t)fuzz_below(rng, 1024) << 4 | fuzz_below(rng, 16);
  }
}

static uint64_t tex0_value(FuzzRng* rng)
{
  static const uint64_t sizes[] = {0, 1, 3, 6, 10, 11, 15};
  return EDGE(rng, 14) | PICK(rng, ((const uint64_t[]){0, 1, 4, 63}), 6) << 14 | PICK(rng, kPsms, 6) << 20 |
         PICK(rng, sizes, 4) << 26 | PICK(rng, sizes, 4) << 30 | (fuzz_next(rng) & 1) << 34 |
         (uint64_t)fuzz_below(rng, 4) << 35 | EDGE(rng, 14) << 37 | PICK(rng, kClutPsms, 4) << 51 |
         (fuzz_next(rng) & 1) << 55 | EDGE(rng, 5) << 56 | (uint64_t)fuzz_below(rng, 8) << 61;
}

/* A value for GS register `reg` written through A+D. */
static uint64_t register_value(FuzzRng* rng, uint8_t reg)
{
  if (fuzz_below(rng, 8) == 0)
    return fuzz_edge(rng, 64);
  switch (reg)
  {
    case 0x00: /* PRIM */
    case 0x1B: /* PRMODE */ return fuzz_next(rng) & 0x7FF;
    case 0x01: /* RGBAQ */ return (uint64_t)float_bits(rng) << 32 | (uint32_t)fuzz_next(rng);
    case 0x02: /* ST */ return (uint64_t)float_bits(rng) << 32 | float_bits(rng);
    case 0x03: /* UV */ return EDGE(rng, 14) | EDGE(rng, 14) << 16;
    case 0x04: /* XYZF2 */
    case 0x0C: /* XYZF3 */
      return coordinate(rng) | coordinate(rng) << 16 | EDGE(rng, 24) << 32 | EDGE(rng, 8) << 56;
    case 0x05: /* XYZ2 */
    case 0x0D: /* XYZ3 */ return coordinate(rng) | coordinate(rng) << 16 | (uint64_t)(uint32_t)fuzz_edge(rng, 32) << 32;
    case 0x06:
    case 0x07: /* TEX0 */ return tex0_value(rng);
    case 0x08:
    case 0x09: /* CLAMP: region modes with minimum above maximum as often as not */
      return (uint64_t)fuzz_below(rng, 4) | (uint64_t)fuzz_below(rng, 4) << 2 | EDGE(rng, 10) << 4 |
             EDGE(rng, 10) << 14 | EDGE(rng, 10) << 24 | EDGE(rng, 10) << 34;
    case 0x14:
    case 0x15: /* TEX1 */
      return (fuzz_next(rng) & 1) | (uint64_t)fuzz_below(rng, 8) << 2 | (fuzz_next(rng) & 1) << 5 |
             (uint64_t)fuzz_below(rng, 8) << 6 | (fuzz_next(rng) & 1) << 9 | (uint64_t)fuzz_below(rng, 4) << 19 |
             EDGE(rng, 12) << 32;
    case 0x16:
    case 0x17: /* TEX2 */ return tex0_value(rng) & ~(uint64_t)0x3FFFFFFF000FFFFFull;
    case 0x18:
    case 0x19: /* XYOFFSET */ return EDGE(rng, 16) | EDGE(rng, 16) << 32;
    case 0x1C: /* TEXCLUT */ return EDGE(rng, 6) | EDGE(rng, 6) << 6 | EDGE(rng, 10) << 12;
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37: /* MIPTBP1, MIPTBP2 */
      return EDGE(rng, 14) | EDGE(rng, 6) << 14 | EDGE(rng, 14) << 20 | EDGE(rng, 6) << 34 | EDGE(rng, 14) << 40 |
             EDGE(rng, 6) << 54;
    case 0x40:
    case 0x41: /* SCISSOR, inverted and empty too */
      return EDGE(rng, 11) | EDGE(rng, 11) << 16 | EDGE(rng, 11) << 32 | EDGE(rng, 11) << 48;
    case 0x4C:
    case 0x4D: /* FRAME */
      return EDGE(rng, 9) | (uint64_t)fuzz_below(rng, 64) << 16 | PICK(rng, kPsms, 6) << 24 |
             (uint64_t)(uint32_t)fuzz_edge(rng, 32) << 32;
    case 0x4E:
    case 0x4F: /* ZBUF */ return EDGE(rng, 9) | PICK(rng, kPsms, 6) << 24 | (fuzz_next(rng) & 1) << 32;
    case 0x50: /* BITBLTBUF */
      return gif_bitbltbuf((uint32_t)EDGE(rng, 14), fuzz_below(rng, 64), (uint32_t)PICK(rng, kPsms, 6),
                           (uint32_t)EDGE(rng, 14), fuzz_below(rng, 64), (uint32_t)PICK(rng, kPsms, 6));
    case 0x51: /* TRXPOS */
      return EDGE(rng, 11) | EDGE(rng, 11) << 16 | EDGE(rng, 11) << 32 | EDGE(rng, 11) << 48 |
             (uint64_t)fuzz_below(rng, 4) << 59;
    case 0x52: /* TRXREG */ return EDGE(rng, 12) | EDGE(rng, 12) << 32;
    case 0x53: /* TRXDIR */ return fuzz_below(rng, 4);
    default: return fuzz_edge(rng, fuzz_below(rng, 2) ? 32 : 64);
  }
}

/* Every GS register, and a few addresses that name none. */
static const uint8_t kRegisters[] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x14, 0x15, 0x16, 0x17, 0x18,
    0x19, 0x1A, 0x1B, 0x1C, 0x22, 0x34, 0x35, 0x36, 0x37, 0x3B, 0x3D, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x60, 0x61, 0x62,
    0x0B, 0x0E, 0x1F, 0x63, 0x7F, 0xFF,
};

static uint8_t any_register(FuzzRng* rng)
{
  return kRegisters[fuzz_below(rng, sizeof(kRegisters) / sizeof(kRegisters[0]))];
}

/* A tag with random EOP and PRE/PRIM fields. */
static void tag(FuzzRng* rng, GifPacket* packet, uint32_t nloop, uint32_t flg, uint32_t nreg, uint64_t regs)
{
  uint64_t lo = (uint64_t)(nloop & 0x7FFF) | (fuzz_next(rng) & 1) << 15 | (uint64_t)(flg & 3) << 58 |
                (uint64_t)(nreg & 15) << 60;
  if (fuzz_below(rng, 4) == 0)
    lo |= (uint64_t)1 << 46 | (fuzz_next(rng) & 0x7FF) << 47;
  gif_qword(packet, lo, regs);
}

static void address_data(FuzzRng* rng, GifPacket* packet, uint8_t reg)
{
  gif_qword(packet, register_value(rng, reg), reg);
}

/* A+D writes of any registers. */
static void register_writes(FuzzRng* rng, GifPacket* packet)
{
  const uint32_t count = 1 + fuzz_below(rng, 12);
  tag(rng, packet, count, 0, 1, 0xE);
  for (uint32_t i = 0; i < count; i++)
    address_data(rng, packet, any_register(rng));
}

/* The data of one PACKED register descriptor. */
static void packed_data(FuzzRng* rng, GifPacket* packet, uint8_t descriptor)
{
  switch (descriptor)
  {
    case 0x1: /* RGBA: one byte in each 32-bit lane */
      gif_qword(packet, fuzz_next(rng), fuzz_next(rng));
      break;
    case 0x2: /* STQ */
      gif_qword(packet, (uint64_t)float_bits(rng) << 32 | float_bits(rng), float_bits(rng));
      break;
    case 0x4:
    case 0xC: /* XYZF */
      gif_qword(packet, coordinate(rng) | coordinate(rng) << 32,
                (uint64_t)EDGE(rng, 24) << 4 | EDGE(rng, 8) << 36 | (fuzz_next(rng) & 1) << 47);
      break;
    case 0x5:
    case 0xD: /* XYZ */
      gif_qword(packet, coordinate(rng) | coordinate(rng) << 32,
                (uint64_t)(uint32_t)fuzz_edge(rng, 32) | (fuzz_next(rng) & 1) << 47);
      break;
    case 0xE: address_data(rng, packet, any_register(rng)); break;
    case 0x0: gif_qword(packet, register_value(rng, 0x00), fuzz_next(rng)); break;
    case 0x3: gif_qword(packet, register_value(rng, 0x03), fuzz_next(rng)); break;
    case 0x6:
    case 0x7: gif_qword(packet, tex0_value(rng), fuzz_next(rng)); break;
    case 0x8:
    case 0x9: gif_qword(packet, register_value(rng, 0x08), 0); break;
    default: gif_qword(packet, fuzz_next(rng), fuzz_next(rng)); break;
  }
}

/* A PACKED tag over a random register list, or the vertex lists the GS reads fastest. */
static void packed_tag(FuzzRng* rng, GifPacket* packet)
{
  static const uint64_t lists[][2] = {
      {0x512, 3}, /* STQ, RGBA, XYZ2 */
      {0x412, 3}, /* STQ, RGBA, XYZF2 */
      {0x53, 2},  /* UV, XYZ2 */
      {0xEEEE, 4},
  };
  uint64_t regs;
  uint32_t nreg;
  if (fuzz_below(rng, 2))
  {
    const uint32_t which = fuzz_below(rng, sizeof(lists) / sizeof(lists[0]));
    regs = lists[which][0];
    nreg = (uint32_t)lists[which][1];
  }
  else
  {
    regs = fuzz_next(rng);
    nreg = fuzz_below(rng, 16); /* 0 means 16 */
  }
  const uint32_t nloop = fuzz_below(rng, 32) == 0 ? fuzz_below(rng, 0x8000) : fuzz_below(rng, 10);
  tag(rng, packet, nloop, 0, nreg, regs);
  const uint32_t per_loop = nreg ? nreg : 16;
  const uint32_t loops = nloop < 40 ? nloop : 40; /* a long promise is left unkept */
  for (uint32_t l = 0; l < loops; l++)
    for (uint32_t r = 0; r < per_loop; r++)
      packed_data(rng, packet, (uint8_t)(regs >> (r * 4) & 15));
}

/* A REGLIST tag: two registers to a quadword, the last one padded when the count is odd. */
static void reglist_tag(FuzzRng* rng, GifPacket* packet)
{
  const uint32_t nreg = fuzz_below(rng, 16);
  const uint32_t nloop = fuzz_below(rng, 32) == 0 ? fuzz_below(rng, 0x8000) : fuzz_below(rng, 8);
  const uint64_t regs = fuzz_next(rng);
  tag(rng, packet, nloop, 1, nreg, regs);
  const uint32_t per_loop = nreg ? nreg : 16;
  const uint32_t words = (nloop < 40 ? nloop : 40) * per_loop;
  for (uint32_t i = 0; i < words; i += 2)
  {
    const uint8_t a = (uint8_t)(regs >> ((i % per_loop) * 4) & 15);
    const uint8_t b = (uint8_t)(regs >> (((i + 1) % per_loop) * 4) & 15);
    gif_qword(packet, register_value(rng, a == 0xE ? 0x01 : a), register_value(rng, b == 0xE ? 0x05 : b));
  }
}

static void image_data(FuzzRng* rng, GifPacket* packet, uint32_t quadwords)
{
  while (quadwords)
  {
    const uint32_t n = quadwords < 0x7FFF ? quadwords : 0x7FFF;
    tag(rng, packet, n, 2 + fuzz_below(rng, 2), 0, fuzz_next(rng));
    const uint64_t fill = fuzz_next(rng);
    for (uint32_t i = 0; i < n; i++)
      gif_qword(packet, fill ^ i, fuzz_below(rng, 2) ? fill : fuzz_next(rng));
    quadwords -= n;
  }
}

static uint32_t bits_per_pixel(uint32_t psm)
{
  switch (psm)
  {
    case 0x01: return 24;
    case 0x02:
    case 0x0A:
    case 0x32:
    case 0x3A: return 16;
    case 0x13:
    case 0x1B: return 8;
    case 0x14:
    case 0x24:
    case 0x2C: return 4;
    default: return 32;
  }
}

/* BITBLTBUF, TRXPOS, TRXREG and TRXDIR, then for host-to-local IMAGE data shorter, equal to or
 * longer than the area promises. */
static void transfer(FuzzRng* rng, GifPacket* packet, FuzzTransfer* to_host)
{
  static const uint64_t sizes[] = {0, 1, 2, 7, 8, 16, 33, 64, 2048, 4095};
  const uint32_t w = (uint32_t)PICK(rng, sizes, 12), h = (uint32_t)PICK(rng, sizes, 12);
  const uint32_t spsm = (uint32_t)PICK(rng, kPsms, 6), dpsm = (uint32_t)PICK(rng, kPsms, 6);
  const uint32_t width_units[] = {0, 1, 2, 10, 16, 63};
  const uint32_t sbp = (uint32_t)EDGE(rng, 14), sbw = width_units[fuzz_below(rng, 6)];
  /* A third of the moves stay inside one buffer, so source and destination overlap. */
  const int same = fuzz_below(rng, 3) == 0;
  const uint64_t bitbltbuf = gif_bitbltbuf(sbp, sbw, spsm, same ? sbp : (uint32_t)EDGE(rng, 14),
                                           same ? sbw : width_units[fuzz_below(rng, 6)], same ? spsm : dpsm);
  const uint64_t trxpos = register_value(rng, 0x51);
  const uint64_t trxreg = gif_trxreg(w, h);
  const uint32_t direction = fuzz_below(rng, 8) == 0 ? 3 : fuzz_below(rng, 3);
  const GifWrite writes[] = {
      {GifRegBitbltbuf, bitbltbuf},
      {GifRegTrxpos, trxpos},
      {GifRegTrxreg, trxreg},
      {GifRegTrxdir, direction},
  };
  gif_writes(packet, writes, sizeof(writes) / sizeof(writes[0]));
  if (direction == 1)
  {
    to_host->bitbltbuf = bitbltbuf;
    to_host->trxpos = trxpos;
    to_host->trxreg = trxreg;
    to_host->valid = 1;
  }
  if (direction != 0 && fuzz_below(rng, 4) != 0)
    return;
  const uint64_t promised = ((uint64_t)(w & 0xFFF) * (h & 0xFFF) * bits_per_pixel(dpsm) / 8 + 15) / 16;
  uint64_t quadwords;
  switch (fuzz_below(rng, 4))
  {
    case 0: quadwords = promised / 2; break;
    case 1: quadwords = promised + 1 + fuzz_below(rng, 64); break;
    default: quadwords = promised; break;
  }
  if (quadwords > 6000)
    quadwords = 6000 + fuzz_below(rng, 16);
  image_data(rng, packet, (uint32_t)quadwords);
}

/* State for a draw, then a primitive's vertices. */
static void draw(FuzzRng* rng, GifPacket* packet)
{
  static const uint8_t state_registers[] = {0x06, 0x07, 0x08, 0x14, 0x16, 0x18, 0x1C, 0x34, 0x36, 0x3B, 0x3D,
                                            0x3F, 0x40, 0x42, 0x44, 0x45, 0x46, 0x47, 0x49, 0x4A, 0x4C, 0x4E};
  /* Most draws start from a frame, scissor and offset that let pixels through. */
  if (fuzz_below(rng, 4))
  {
    const uint64_t frame_psms[] = {0x00, 0x01, 0x02, 0x0A, 0x30, 0x31, 0x32, 0x3A};
    const GifWrite base[] = {
        {GifRegFrame_1, gif_frame(fuzz_below(rng, 512), 1 + fuzz_below(rng, 16), (uint32_t)PICK(rng, frame_psms, 6))},
        {GifRegScissor_1, gif_scissor(0, 64 + fuzz_below(rng, 1984), 0, 64 + fuzz_below(rng, 1984))},
        {GifRegXyoffset_1, 0},
        {GifRegTest_1, fuzz_below(rng, 2) ? (uint64_t)3 << 16 | (fuzz_next(rng) & 0x4FFFF) : fuzz_next(rng) & 0x7FFFF},
    };
    gif_writes(packet, base, sizeof(base) / sizeof(base[0]));
  }
  const uint32_t state_count = fuzz_below(rng, 6);
  const uint32_t vertices = 1 + fuzz_below(rng, 9);
  tag(rng, packet, state_count + 1 + vertices * 3, 0, 1, 0xE);
  for (uint32_t i = 0; i < state_count; i++)
    address_data(rng, packet, state_registers[fuzz_below(rng, sizeof(state_registers))]);
  /* Mostly the first context, which the base set up. */
  gif_qword(packet, fuzz_below(rng, 4) ? fuzz_next(rng) & 0x1FF : register_value(rng, 0x00), 0x00);
  static const uint8_t kicks[] = {0x05, 0x05, 0x05, 0x04, 0x0C, 0x0D};
  /* Most primitives lie inside the first 1024 x 1024 pixels, the rest anywhere. */
  const int near = fuzz_below(rng, 4) != 0;
  for (uint32_t v = 0; v < vertices; v++)
  {
    address_data(rng, packet, 0x01);
    address_data(rng, packet, fuzz_below(rng, 2) ? 0x02 : 0x03);
    const uint8_t kick = kicks[fuzz_below(rng, sizeof(kicks))];
    if (near)
      gif_qword(packet,
                (uint64_t)fuzz_below(rng, 1024 << 4) | (uint64_t)fuzz_below(rng, 1024 << 4) << 16 |
                    (fuzz_next(rng) & 0xFFFFFFFF00000000ull),
                kick);
    else
      address_data(rng, packet, kick);
  }
}

void fuzz_segment(FuzzRng* rng, GifPacket* packet, FuzzTransfer* to_host)
{
  const uint32_t what = fuzz_below(rng, 100);
  if (what < 35)
    draw(rng, packet);
  else if (what < 55)
    register_writes(rng, packet);
  else if (what < 70)
    packed_tag(rng, packet);
  else if (what < 77)
    reglist_tag(rng, packet);
  else if (what < 94)
    transfer(rng, packet, to_host);
  else if (what < 98)
    image_data(rng, packet, fuzz_below(rng, 64));
  else
    gif_qword(packet, fuzz_next(rng), fuzz_next(rng));
}

size_t fuzz_stream(uint64_t seed, FuzzRng* rng, GifPacket* packet, FuzzTransfer* to_host, size_t* starts)
{
  fuzz_seed(rng, seed);
  memset(to_host, 0, sizeof(*to_host));
  size_t segments = 0;
  const size_t budget = 200 + fuzz_below(rng, 1800);
  while (packet->quadwords < budget && !packet->overflowed)
  {
    if (starts)
      starts[segments] = packet->quadwords;
    segments++;
    fuzz_segment(rng, packet, to_host);
  }
  return segments;
}

void fuzz_field_regs(FuzzRng* rng, GSBridgeFieldRegs* regs)
{
  *regs = scene_displayed_field();
  uint64_t* words = (uint64_t*)regs;
  const size_t count = sizeof(*regs) / sizeof(uint64_t);
  if (fuzz_below(rng, 4) == 0)
  {
    for (size_t i = 0; i < count; i++)
      words[i] = fuzz_edge(rng, 64);
    return;
  }
  const uint32_t changes = 1 + fuzz_below(rng, 5);
  for (uint32_t i = 0; i < changes; i++)
    words[fuzz_below(rng, (uint32_t)count)] = fuzz_edge(rng, fuzz_below(rng, 2) ? 64 : 1 + fuzz_below(rng, 63));
}
