/* GIF packets as a host builds them for the bridge: tags, A+D register writes, image uploads and
 * local-to-host transfer set-ups, appended to a caller-owned quadword buffer. C11. */
#ifndef VEMUX_TESTS_BRIDGE_GIF_PACKETS_H
#define VEMUX_TESTS_BRIDGE_GIF_PACKETS_H

#include <stddef.h>
#include <stdint.h>

typedef struct GifPacket
{
  uint64_t* words; /* two per quadword: the low then the high 64 bits */
  size_t quadwords;
  size_t capacity; /* in quadwords */
  int overflowed;  /* set when an append did not fit; the packet then stops growing */
} GifPacket;

typedef struct GifWrite
{
  uint8_t reg;
  uint64_t value;
} GifWrite;

/* GS register addresses written through A+D. */
enum
{
  GifRegPrim = 0x00,
  GifRegRgbaq = 0x01,
  GifRegUv = 0x03,
  GifRegXyz2 = 0x05,
  GifRegTex0_1 = 0x06,
  GifRegTex1_1 = 0x14,
  GifRegXyoffset_1 = 0x18,
  GifRegPrmodecont = 0x1A,
  GifRegTexflush = 0x3F,
  GifRegScissor_1 = 0x40,
  GifRegAlpha_1 = 0x42,
  GifRegTest_1 = 0x47,
  GifRegFrame_1 = 0x4C,
  GifRegZbuf_1 = 0x4E,
  GifRegBitbltbuf = 0x50,
  GifRegTrxpos = 0x51,
  GifRegTrxreg = 0x52,
  GifRegTrxdir = 0x53,
  GifRegSignal = 0x60,
  GifRegFinish = 0x61,
  GifRegLabel = 0x62
};

enum
{
  GifPsmCt32 = 0
};

void gif_init(GifPacket* packet, uint64_t* storage, size_t capacity_quadwords);
void gif_qword(GifPacket* packet, uint64_t lo, uint64_t hi);
/* A GIFtag: flg 0 PACKED, 1 REGLIST, 2 IMAGE; nreg 0 means 16. */
void gif_tag(GifPacket* packet, uint32_t nloop, int eop, uint32_t flg, uint32_t nreg, uint64_t regs);
/* One PACKED tag of A+D writes. */
void gif_writes(GifPacket* packet, const GifWrite* writes, size_t count);
/* Uploads w x h PSMCT32 pixels (RGBA8, red in the lowest byte) to (x, y) of the buffer at block
 * `dbp`, `dbw` units of 64 pixels wide, in IMAGE tags of at most 0x7FFF quadwords. */
void gif_upload_ct32(GifPacket* packet, uint32_t dbp, uint32_t dbw, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                     const uint32_t* pixels);

uint64_t gif_bitbltbuf(uint32_t sbp, uint32_t sbw, uint32_t spsm, uint32_t dbp, uint32_t dbw, uint32_t dpsm);
uint64_t gif_trxpos(uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy);
uint64_t gif_trxreg(uint32_t w, uint32_t h);
uint64_t gif_frame(uint32_t fbp, uint32_t fbw, uint32_t psm);
uint64_t gif_scissor(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1);
/* XYZ2 from whole pixels (the GS takes 12.4 fixed point). */
uint64_t gif_xyz(uint32_t x, uint32_t y);
/* UV from whole texels (the GS takes 10.4 fixed point). */
uint64_t gif_uv(uint32_t u, uint32_t v);
/* TEX0 of a PSMCT32 texture of 2^tw x 2^th texels, colour and alpha from the texture (DECAL). */
uint64_t gif_tex0_ct32(uint32_t tbp, uint32_t tbw, uint32_t tw, uint32_t th);

/* The display of a 640 x 448 interlaced NTSC picture read from frame page 0, 640 pixels wide, in
 * PSMCT32, on circuit 1 over the background. */
typedef struct GifDisplay
{
  uint64_t pmode, smode1, smode2, dispfb1, display1;
} GifDisplay;
GifDisplay gif_ntsc_display(void);

#endif
