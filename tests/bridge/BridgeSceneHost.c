/* A C11 host that renders one picture through the bridge library, as a game runner would: it
 * loads the library with dlopen, creates a bridge on the software renderer, submits a scene of
 * GIF packets (an uploaded picture, a flat sprite, a sprite textured with the picture and a
 * Gouraud-shaded triangle), ends two fields, takes a snapshot and writes it as a PNG.
 * Usage: BridgeSceneHost <path of the library> <PNG file to write> */
#define _POSIX_C_SOURCE 200809L

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "BridgeHostSetUp.h"
#include "BridgeScene.h"
#include "GifPackets.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

static struct
{
  GSBridge* (*create)(const GSBridgeConfig*, GSBridgeCaps*, char*, uint32_t);
  void (*destroy)(GSBridge*);
  int (*submit)(GSBridge*, uint32_t, const void*, uint32_t, char*, uint32_t);
  int (*vsync)(GSBridge*, const GSBridgeFieldRegs*, uint64_t, uint32_t, char*, uint32_t);
  int (*snapshot)(GSBridge*, GSBridgeFrame*, char*, uint32_t);
} api;

static uint64_t g_packet_words[2 * 4096];

/* The snapshot as an opaque RGBA PNG. */
static int write_png(const GSBridgeFrame* frame, const char* path)
{
  const size_t count = (size_t)frame->width * frame->height;
  uint32_t* opaque = malloc(count * sizeof(uint32_t));
  if (!opaque)
    return 0;
  for (size_t i = 0; i < count; i++)
    opaque[i] = frame->pixels[i] | 0xFF000000u;
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = frame->width;
  image.height = frame->height;
  image.format = PNG_FORMAT_RGBA;
  const int written = png_image_write_to_file(&image, path, 0, opaque, (png_int_32)frame->stride, NULL);
  if (!written)
    fprintf(stderr, "could not write %s: %s\n", path, image.message);
  free(opaque);
  return written;
}

static int render(const char* png_path)
{
  GSBridgeConfig config;
  memset(&config, 0, sizeof(config));
  config.size = sizeof(config);
  config.renderer_kind = GSBridgeRendererKind_Software;
  GSBridgeCaps caps;
  memset(&caps, 0, sizeof(caps));
  caps.size = sizeof(caps);
  char err[256] = "";
  GSBridge* bridge = api.create(&config, &caps, err, sizeof(err));
  if (!bridge)
  {
    fprintf(stderr, "create failed: %s\n", err);
    return 0;
  }
  printf("bridge opened: %s\n", caps.backend_name);

  GifPacket packet;
  gif_init(&packet, g_packet_words, sizeof(g_packet_words) / 16);
  scene_append(&packet, 1);
  int ok = !packet.overflowed &&
           api.submit(bridge, 3, packet.words, (uint32_t)(packet.quadwords * 16), err, sizeof(err)) == 1;
  printf("submitted %zu bytes of GIF packets\n", packet.quadwords * 16);

  const GSBridgeFieldRegs regs = scene_displayed_field();
  for (uint32_t field = 1; ok && field <= 2; field++)
    ok = api.vsync(bridge, &regs, field, field & 1 ? 0 : 1, err, sizeof(err)) == 1;

  GSBridgeFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.size = sizeof(frame);
  ok = ok && api.snapshot(bridge, &frame, err, sizeof(err)) == 1;
  if (!ok)
    fprintf(stderr, "the bridge refused: %s\n", err);
  else
    printf("snapshot %u: %ux%u pixels\n", (unsigned)frame.sequence, frame.width, frame.height);
  ok = ok && write_png(&frame, png_path);
  api.destroy(bridge);
  return ok;
}

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    fprintf(stderr, "usage: %s <bridge library> <PNG file to write>\n", argv[0]);
    return 2;
  }
  char home[256];
  if (!bridge_host_make_home("bridge-scene-home", home, sizeof(home)))
    return 1;
  unsetenv("ZELT_VEMUX_GS_RENDERER");
  unsetenv("ZELT_VEMUX_GS_SNAPSHOT_INTERNAL");
  const BridgeSymbol symbols[] = {
      {"zelt_vemux_gs_bridge_create", &api.create},
      {"zelt_vemux_gs_bridge_destroy", &api.destroy},
      {"zelt_vemux_gs_bridge_submit", &api.submit},
      {"zelt_vemux_gs_bridge_vsync", &api.vsync},
      {"zelt_vemux_gs_bridge_snapshot", &api.snapshot},
  };
  const int ok = bridge_host_load(argv[1], symbols, sizeof(symbols) / sizeof(symbols[0])) && render(argv[2]);
  bridge_host_remove_home(home);
  if (!ok)
    return 1;
  printf("picture written to %s\n", argv[2]);
  return 0;
}
