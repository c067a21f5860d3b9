/* A C11 host that renders one picture through the bridge library, as a game runner would: it
 * loads the library with dlopen, creates a bridge on the software renderer, submits a scene of
 * GIF packets (an uploaded picture, a flat sprite, a sprite textured with the picture and a
 * Gouraud-shaded triangle), ends two fields, takes a snapshot and writes it as a PNG. Given a
 * second PNG file, it draws the scene again on the Vulkan renderer, writes that picture too and
 * fails unless both pictures agree.
 * Usage: BridgeSceneHost <path of the library> <PNG file to write> [<PNG file of the Vulkan renderer>] */
#define _POSIX_C_SOURCE 200809L

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "BridgeHostSetUp.h"
#include "BridgeScene.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

static struct
{
  GSBridge* (*create)(const GSBridgeConfig*, GSBridgeCaps*, char*, uint32_t);
  void (*destroy)(GSBridge*);
} api;
static SceneCalls g_calls;

/* A rendered picture, opaque RGBA (red in the lowest byte), row after row. */
struct Picture
{
  uint32_t width;
  uint32_t height;
  uint32_t* pixels;
};

static int write_png(const struct Picture* picture, const char* path)
{
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = picture->width;
  image.height = picture->height;
  image.format = PNG_FORMAT_RGBA;
  const int written = png_image_write_to_file(&image, path, 0, picture->pixels, 0, NULL);
  if (!written)
    fprintf(stderr, "could not write %s: %s\n", path, image.message);
  return written;
}

/* The snapshot made opaque, copied out before the bridge that owns it goes. */
static int keep_picture(const GSBridgeFrame* frame, struct Picture* picture)
{
  picture->width = frame->width;
  picture->height = frame->height;
  picture->pixels = malloc((size_t)frame->width * frame->height * sizeof(uint32_t));
  if (!picture->pixels)
    return 0;
  for (uint32_t y = 0; y < frame->height; y++)
    for (uint32_t x = 0; x < frame->width; x++)
      picture->pixels[(size_t)y * frame->width + x] = frame->pixels[(size_t)y * (frame->stride / 4) + x] | 0xFF000000u;
  return 1;
}

/* Opens a bridge on the renderer, draws the scene over two fields and keeps the snapshot. */
static int render(uint32_t renderer_kind, struct Picture* picture)
{
  GSBridgeConfig config;
  memset(&config, 0, sizeof(config));
  config.size = sizeof(config);
  config.renderer_kind = renderer_kind;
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

  GSBridgeFrame frame;
  int ok = scene_draw_and_snapshot(bridge, &g_calls, &frame, err, sizeof(err));
  if (!ok)
    fprintf(stderr, "the bridge refused: %s\n", err);
  else
    printf("snapshot %u: %ux%u pixels\n", (unsigned)frame.sequence, frame.width, frame.height);
  ok = ok && keep_picture(&frame, picture);
  api.destroy(bridge);
  return ok;
}

static int render_into(uint32_t renderer_kind, const char* png_path, struct Picture* picture)
{
  if (!render(renderer_kind, picture) || !write_png(picture, png_path))
    return 0;
  printf("picture written to %s\n", png_path);
  return 1;
}

/* The largest difference of one colour channel between two pixels. */
static uint32_t channel_difference(uint32_t a, uint32_t b)
{
  uint32_t most = 0;
  for (int shift = 0; shift < 24; shift += 8)
  {
    const uint32_t x = a >> shift & 0xFF, y = b >> shift & 0xFF;
    const uint32_t d = x > y ? x - y : y - x;
    most = d > most ? d : most;
  }
  return most;
}

/* The pictures of both renderers agree: every pixel of the uploads and sprites exactly, those of the
 * Gouraud-shaded triangle (where the software renderer's picture differs from the scene without it)
 * within 1 per channel, since the device interpolates the colours itself. The first few pixels out of
 * bounds are reported. */
static uint32_t g_reference[SceneWidth * SceneHeight];

static int same_picture(const struct Picture* software, const struct Picture* vulkan)
{
  if (software->width != SceneWidth || software->height != SceneHeight || vulkan->width != SceneWidth ||
      vulkan->height != SceneHeight)
  {
    fprintf(stderr, "the pictures are %ux%u (Vulkan) and %ux%u (software), expected %ux%u\n", vulkan->width,
            vulkan->height, software->width, software->height, SceneWidth, SceneHeight);
    return 0;
  }
  scene_reference(g_reference);
  size_t wrong = 0, shaded = 0;
  for (uint32_t y = 0; y < SceneHeight; y++)
    for (uint32_t x = 0; x < SceneWidth; x++)
    {
      const size_t i = (size_t)y * SceneWidth + x;
      const int in_triangle = (software->pixels[i] & 0xFFFFFFu) != g_reference[i];
      const uint32_t difference = channel_difference(software->pixels[i], vulkan->pixels[i]);
      shaded += in_triangle && difference != 0;
      if (difference > (in_triangle ? 1u : 0u) && wrong++ < 4)
        fprintf(stderr, "pixel (%u, %u): Vulkan 0x%08x, software 0x%08x\n", x, y, vulkan->pixels[i],
                software->pixels[i]);
    }
  if (wrong)
    fprintf(stderr, "%zu pixels of the Vulkan renderer's picture differ from the software renderer's\n", wrong);
  else
    printf("the Vulkan renderer's picture equals the software renderer's (%zu shaded pixels within 1 per channel)\n",
           shaded);
  return wrong == 0;
}

int main(int argc, char** argv)
{
  if (argc != 3 && argc != 4)
  {
    fprintf(stderr, "usage: %s <bridge library> <PNG file to write> [<PNG file of the Vulkan renderer>]\n", argv[0]);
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
      {"zelt_vemux_gs_bridge_submit", &g_calls.submit},
      {"zelt_vemux_gs_bridge_vsync", &g_calls.vsync},
      {"zelt_vemux_gs_bridge_snapshot", &g_calls.snapshot},
  };
  struct Picture software = {0, 0, NULL};
  struct Picture vulkan = {0, 0, NULL};
  int ok = bridge_host_load(argv[1], symbols, sizeof(symbols) / sizeof(symbols[0])) &&
           render_into(GSBridgeRendererKind_Software, argv[2], &software);
  if (ok && argc == 4)
    ok = render_into(GSBridgeRendererKind_Vulkan, argv[3], &vulkan) && same_picture(&software, &vulkan);
  free(software.pixels);
  free(vulkan.pixels);
  bridge_host_remove_home(home);
  return ok ? 0 : 1;
}
