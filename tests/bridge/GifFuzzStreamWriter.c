/* Writes the seeded hostile GIF streams that the fuzz host submits, one file of raw quadwords per
 * seed, named gif-fuzz-<seed>.gif in an existing folder:
 * GifFuzzStreamWriter <folder> <first seed> [count]. C11. */
#include <stdio.h>
#include <stdlib.h>

#include "GifFuzz.h"

enum
{
  StreamQuadwords = 0x10000
};

static int write_seed(const char* folder, unsigned long long seed)
{
  static uint64_t storage[2 * StreamQuadwords];
  FuzzRng rng;
  FuzzTransfer to_host;
  GifPacket packet;
  gif_init(&packet, storage, StreamQuadwords);
  fuzz_stream(seed, &rng, &packet, &to_host, NULL);
  char path[4096];
  if (snprintf(path, sizeof(path), "%s/gif-fuzz-%llu.gif", folder, seed) >= (int)sizeof(path))
  {
    fprintf(stderr, "GifFuzzStreamWriter: the folder name is too long\n");
    return 0;
  }
  FILE* out = fopen(path, "wb");
  if (!out || fwrite(storage, 16, packet.quadwords, out) != packet.quadwords || fclose(out) != 0)
  {
    fprintf(stderr, "GifFuzzStreamWriter: cannot write %s\n", path);
    return 0;
  }
  return 1;
}

int main(int argc, char** argv)
{
  if (argc < 3 || argc > 4)
  {
    fprintf(stderr, "usage: %s <folder> <first seed> [count]\n", argv[0]);
    return 2;
  }
  const unsigned long long first = strtoull(argv[2], NULL, 0);
  const unsigned long long count = argc > 3 ? strtoull(argv[3], NULL, 0) : 1;
  for (unsigned long long seed = first; seed - first < count; seed++)
    if (!write_seed(argv[1], seed))
      return 1;
  return 0;
}
