#include "GifPackets.h"

void gif_init(GifPacket* packet, uint64_t* storage, size_t capacity_quadwords)
{
  packet->words = storage;
  packet->quadwords = 0;
  packet->capacity = capacity_quadwords;
  packet->overflowed = 0;
}

void gif_qword(GifPacket* packet, uint64_t lo, uint64_t hi)
{
  if (packet->overflowed || packet->quadwords == packet->capacity)
  {
    packet->overflowed = 1;
    return;
  }
  packet->words[packet->quadwords * 2] = lo;
  packet->words[packet->quadwords * 2 + 1] = hi;
  packet->quadwords++;
}

void gif_tag(GifPacket* packet, uint32_t nloop, int eop, uint32_t flg, uint32_t nreg, uint64_t regs)
{
  const uint64_t lo = (uint64_t)(nloop & 0x7FFF) | (uint64_t)(eop ? 1 : 0) << 15 | (uint64_t)(flg & 3) << 58 |
                      (uint64_t)(nreg & 15) << 60;
  gif_qword(packet, lo, regs);
}

void gif_writes(GifPacket* packet, const GifWrite* writes, size_t count)
{
  gif_tag(packet, (uint32_t)count, 0, 0, 1, 0xE);
  for (size_t i = 0; i < count; i++)
    gif_qword(packet, writes[i].value, writes[i].reg);
}

void gif_upload_ct32(GifPacket* packet, uint32_t dbp, uint32_t dbw, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                     const uint32_t* pixels)
{
  const GifWrite setup[] = {
      {GifRegBitbltbuf, gif_bitbltbuf(0, 0, 0, dbp, dbw, GifPsmCt32)},
      {GifRegTrxpos, gif_trxpos(0, 0, x, y)},
      {GifRegTrxreg, gif_trxreg(w, h)},
      {GifRegTrxdir, 0},
  };
  gif_writes(packet, setup, sizeof(setup) / sizeof(setup[0]));
  /* Four pixels to a quadword; a w x h picture of whole quadwords is what the tests send. */
  const size_t total = (size_t)w * h / 4;
  for (size_t q = 0; q < total;)
  {
    const size_t n = total - q < 0x7FFF ? total - q : 0x7FFF;
    gif_tag(packet, (uint32_t)n, 0, 2, 0, 0);
    for (size_t i = 0; i < n; i++)
    {
      const uint32_t* p = pixels + (q + i) * 4;
      gif_qword(packet, (uint64_t)p[0] | (uint64_t)p[1] << 32, (uint64_t)p[2] | (uint64_t)p[3] << 32);
    }
    q += n;
  }
}

uint64_t gif_bitbltbuf(uint32_t sbp, uint32_t sbw, uint32_t spsm, uint32_t dbp, uint32_t dbw, uint32_t dpsm)
{
  return (uint64_t)(sbp & 0x3FFF) | (uint64_t)(sbw & 63) << 16 | (uint64_t)(spsm & 63) << 24 |
         (uint64_t)(dbp & 0x3FFF) << 32 | (uint64_t)(dbw & 63) << 48 | (uint64_t)(dpsm & 63) << 56;
}

uint64_t gif_trxpos(uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy)
{
  return (uint64_t)(sx & 0x7FF) | (uint64_t)(sy & 0x7FF) << 16 | (uint64_t)(dx & 0x7FF) << 32 |
         (uint64_t)(dy & 0x7FF) << 48;
}

uint64_t gif_trxreg(uint32_t w, uint32_t h)
{
  return (uint64_t)(w & 0xFFF) | (uint64_t)(h & 0xFFF) << 32;
}

uint64_t gif_frame(uint32_t fbp, uint32_t fbw, uint32_t psm)
{
  return (uint64_t)(fbp & 0x1FF) | (uint64_t)(fbw & 63) << 16 | (uint64_t)(psm & 63) << 24;
}

uint64_t gif_scissor(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
{
  return (uint64_t)(x0 & 0x7FF) | (uint64_t)(x1 & 0x7FF) << 16 | (uint64_t)(y0 & 0x7FF) << 32 |
         (uint64_t)(y1 & 0x7FF) << 48;
}

uint64_t gif_xyz(uint32_t x, uint32_t y)
{
  return (uint64_t)((x * 16) & 0xFFFF) | (uint64_t)((y * 16) & 0xFFFF) << 16;
}

uint64_t gif_uv(uint32_t u, uint32_t v)
{
  return (uint64_t)((u * 16) & 0x3FFF) | (uint64_t)((v * 16) & 0x3FFF) << 16;
}

uint64_t gif_tex0_ct32(uint32_t tbp, uint32_t tbw, uint32_t tw, uint32_t th)
{
  /* TCC 1 (alpha from the texture), TFX 1 (DECAL). */
  return (uint64_t)(tbp & 0x3FFF) | (uint64_t)(tbw & 63) << 14 | (uint64_t)GifPsmCt32 << 20 |
         (uint64_t)(tw & 15) << 26 | (uint64_t)(th & 15) << 30 | (uint64_t)1 << 34 | (uint64_t)1 << 35;
}

GifDisplay gif_ntsc_display(void)
{
  GifDisplay d;
  d.pmode = 1 | 1 << 5 | 0xFF << 8; /* circuit 1, alpha from ALP, opaque */
  d.smode1 = (uint64_t)4 << 3 | (uint64_t)2 << 13;
  d.smode2 = 1;
  d.dispfb1 = (uint64_t)10 << 9;
  d.display1 = 636 | (uint64_t)50 << 12 | (uint64_t)3 << 23 | (uint64_t)2559 << 32 | (uint64_t)447 << 44;
  return d;
}
