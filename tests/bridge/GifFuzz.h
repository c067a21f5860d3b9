/* Seeded hostile GIF streams that are well-formed enough to reach the GS's drawing, texturing and
 * transfer paths: tags of every kind with random register lists, register writes of every GS
 * register with values biased to the edges of their fields, primitives of every type, and image
 * transfers of every format and direction whose data is shorter, equal to or longer than promised.
 * The same seed always yields the same stream. C11. */
#ifndef VEMUX_TESTS_BRIDGE_GIF_FUZZ_H
#define VEMUX_TESTS_BRIDGE_GIF_FUZZ_H

#include <stddef.h>
#include <stdint.h>

#include "GifPackets.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

typedef struct FuzzRng
{
  uint64_t state;
} FuzzRng;

void fuzz_seed(FuzzRng* rng, uint64_t seed);
uint64_t fuzz_next(FuzzRng* rng);
/* Uniform in [0, n); n > 0. */
uint32_t fuzz_below(FuzzRng* rng, uint32_t n);
/* A value for a field of `bits` bits: 0, the largest, one past the largest, all ones (64 bits) or
 * random within the field. */
uint64_t fuzz_edge(FuzzRng* rng, unsigned bits);

/* The registers of the last local-to-host transfer the stream set up, for the host's read. */
typedef struct FuzzTransfer
{
  uint64_t bitbltbuf, trxpos, trxreg;
  int valid;
} FuzzTransfer;

/* Appends one piece of hostile GIF data that starts with a tag: register writes, a draw, a tag of
 * any kind with a random register list, an image transfer, or a single random quadword. Some
 * tags promise more data than follows them, so what comes next on the path is read as their
 * data. */
void fuzz_segment(FuzzRng* rng, GifPacket* packet, FuzzTransfer* to_host);

/* The hostile stream of one seed: `rng` seeded with it and `to_host` cleared, then segments
 * appended until the stream holds its budget of 200 to 2000 quadwords (the last segment may run
 * past it); `rng` goes on from there. When `starts` is given, it receives the quadword at which each
 * segment starts and needs room for one entry per quadword of the packet's capacity. Returns the
 * number of segments. */
size_t fuzz_stream(uint64_t seed, FuzzRng* rng, GifPacket* packet, FuzzTransfer* to_host, size_t* starts);

/* The privileged registers of a field end: the scene's display with random registers replaced
 * by edge values, or every register random. */
void fuzz_field_regs(FuzzRng* rng, GSBridgeFieldRegs* regs);

#endif
