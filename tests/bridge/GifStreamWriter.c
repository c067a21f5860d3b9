/* Writes the bridge scene's GIF packets, as a host submits them, to a file of raw quadwords:
 * GifStreamWriter <output> [with-triangle 0|1]. C11. */
#include <stdio.h>
#include <stdlib.h>

#include "BridgeScene.h"
#include "GifPackets.h"

int main(int argc, char** argv)
{
  if (argc < 2)
  {
    fprintf(stderr, "usage: %s <output> [with-triangle]\n", argv[0]);
    return 2;
  }
  static uint64_t storage[2 * 65536];
  GifPacket packet;
  gif_init(&packet, storage, 65536);
  scene_append(&packet, argc > 2 ? atoi(argv[2]) : 1);
  if (packet.overflowed)
  {
    fprintf(stderr, "%s: the scene does not fit\n", argv[0]);
    return 1;
  }
  FILE* out = fopen(argv[1], "wb");
  if (!out || fwrite(storage, 16, packet.quadwords, out) != packet.quadwords || fclose(out) != 0)
  {
    fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
