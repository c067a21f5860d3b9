/* The picture the bridge's host programs draw: an uploaded picture, a flat sprite and a sprite
 * textured with the same picture, on a 640 x 448 frame, optionally with a Gouraud-shaded
 * triangle. Everything but the triangle lies on 2 x 2 pixel cells, so the picture halved is exact
 * too. C11. */
#ifndef VEMUX_TESTS_BRIDGE_BRIDGE_SCENE_H
#define VEMUX_TESTS_BRIDGE_BRIDGE_SCENE_H

#include <stddef.h>
#include <stdint.h>

#include "GifPackets.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

enum
{
  SceneWidth = 640,
  SceneHeight = 448,
  ScenePictureWidth = 64,
  ScenePictureHeight = 32
};

/* The uploaded picture's pixel at (x, y): RGBA8, red in the lowest byte, alpha 0x80. */
uint32_t scene_picture_pixel(uint32_t x, uint32_t y);

/* Appends the whole scene's packets: drawing state, uploads and primitives. */
void scene_append(GifPacket* packet, int with_triangle);

/* The scene without the triangle as the GS draws it into the frame: RGB only (alpha 0), the rest
 * black. `image` holds SceneWidth x SceneHeight pixels. */
void scene_reference(uint32_t* image);

/* The number of pixels of `frame` whose colour (alpha aside) differs from `reference`, a picture
 * of the frame's size; the first few are reported on standard error under `what`. */
size_t scene_count_mismatches(const char* what, const GSBridgeFrame* frame, const uint32_t* reference);

/* The privileged registers of a field that shows the scene's frame on an NTSC display. */
GSBridgeFieldRegs scene_displayed_field(void);

/* The bridge calls a host has found in the library, as scene_draw_and_snapshot makes them. */
typedef struct SceneCalls
{
  int (*submit)(GSBridge*, uint32_t, const void*, uint32_t, char*, uint32_t);
  int (*vsync)(GSBridge*, const GSBridgeFieldRegs*, uint64_t, uint32_t, char*, uint32_t);
  int (*snapshot)(GSBridge*, GSBridgeFrame*, char*, uint32_t);
} SceneCalls;

/* Submits the whole scene with its triangle to an open bridge, ends two fields that show it and
 * takes the snapshot into `frame`; 0, with the refusing call's reason in `err`, when a call fails. */
int scene_draw_and_snapshot(GSBridge* bridge, const SceneCalls* calls, GSBridgeFrame* frame, char* err,
                            uint32_t err_size);

#endif
