#include "BridgeScene.h"

#include <stdio.h>
#include <string.h>

enum
{
  FrameBlock = 0,        /* the displayed frame at block 0, 640 pixels wide */
  FrameWidthUnits = 10,  /* 640 / 64 */
  TextureBlock = 0x2000, /* 2 MiB in, well past the frame */
  UploadX = 16,
  UploadY = 16,
  SpriteX0 = 200,
  SpriteY0 = 40,
  SpriteX1 = 264,
  SpriteY1 = 104,
  TexturedX = 300,
  TexturedY = 200
};

static const uint32_t kSpriteColour = 0x80326496u;

uint32_t scene_picture_pixel(uint32_t x, uint32_t y)
{
  /* Constant over each 2 x 2 cell. */
  const uint32_t cx = x / 2, cy = y / 2;
  const uint32_t r = (cx * 8) & 0xFF;
  const uint32_t g = (cy * 16) & 0xFF;
  const uint32_t b = ((cx ^ cy) * 24 + 40) & 0xFF;
  return r | g << 8 | b << 16 | 0x80u << 24;
}

void scene_append(GifPacket* packet, int with_triangle)
{
  static uint32_t picture[ScenePictureWidth * ScenePictureHeight];
  for (uint32_t y = 0; y < ScenePictureHeight; y++)
    for (uint32_t x = 0; x < ScenePictureWidth; x++)
      picture[y * ScenePictureWidth + x] = scene_picture_pixel(x, y);

  gif_upload_ct32(packet, FrameBlock, FrameWidthUnits, UploadX, UploadY, ScenePictureWidth, ScenePictureHeight,
                  picture);
  gif_upload_ct32(packet, TextureBlock, 1, 0, 0, ScenePictureWidth, ScenePictureHeight, picture);

  const GifWrite state[] = {
      {GifRegTexflush, 0},
      {GifRegFrame_1, gif_frame(FrameBlock / 32, FrameWidthUnits, GifPsmCt32)},
      {GifRegZbuf_1, (uint64_t)1 << 32}, /* depth writes masked */
      {GifRegScissor_1, gif_scissor(0, SceneWidth - 1, 0, SceneHeight - 1)},
      {GifRegXyoffset_1, 0},
      {GifRegTest_1, (uint64_t)1 << 16 | (uint64_t)1 << 17}, /* depth test on, always passes */
      {GifRegPrmodecont, 1},
      {GifRegTex1_1, 0}, /* nearest texels */
  };
  gif_writes(packet, state, sizeof(state) / sizeof(state[0]));

  const GifWrite flat_sprite[] = {
      {GifRegPrim, 6},
      {GifRegRgbaq, kSpriteColour},
      {GifRegXyz2, gif_xyz(SpriteX0, SpriteY0)},
      {GifRegXyz2, gif_xyz(SpriteX1, SpriteY1)},
  };
  gif_writes(packet, flat_sprite, sizeof(flat_sprite) / sizeof(flat_sprite[0]));

  const GifWrite textured_sprite[] = {
      {GifRegTex0_1, gif_tex0_ct32(TextureBlock, 1, 6, 5)},
      {GifRegPrim, 6 | 1 << 4 | 1 << 8}, /* sprite, textured, UV coordinates */
      {GifRegRgbaq, 0x80808080u},
      {GifRegUv, gif_uv(0, 0)},
      {GifRegXyz2, gif_xyz(TexturedX, TexturedY)},
      {GifRegUv, gif_uv(ScenePictureWidth, ScenePictureHeight)},
      {GifRegXyz2, gif_xyz(TexturedX + ScenePictureWidth, TexturedY + ScenePictureHeight)},
  };
  gif_writes(packet, textured_sprite, sizeof(textured_sprite) / sizeof(textured_sprite[0]));

  if (with_triangle)
  {
    const GifWrite triangle[] = {
        {GifRegPrim, 3 | 1 << 3}, /* triangle, Gouraud */
        {GifRegRgbaq, 0x800000FFu},
        {GifRegXyz2, gif_xyz(440, 260)},
        {GifRegRgbaq, 0x8000FF00u},
        {GifRegXyz2, gif_xyz(620, 420)},
        {GifRegRgbaq, 0x80FF0000u},
        {GifRegXyz2, gif_xyz(400, 430)},
    };
    gif_writes(packet, triangle, sizeof(triangle) / sizeof(triangle[0]));
  }
}

static void fill_rect(uint32_t* image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t colour)
{
  for (uint32_t y = y0; y < y1; y++)
    for (uint32_t x = x0; x < x1; x++)
      image[y * SceneWidth + x] = colour;
}

void scene_reference(uint32_t* image)
{
  fill_rect(image, 0, 0, SceneWidth, SceneHeight, 0);
  fill_rect(image, SpriteX0, SpriteY0, SpriteX1, SpriteY1, kSpriteColour & 0xFFFFFF);
  for (uint32_t y = 0; y < ScenePictureHeight; y++)
    for (uint32_t x = 0; x < ScenePictureWidth; x++)
    {
      const uint32_t rgb = scene_picture_pixel(x, y) & 0xFFFFFF;
      image[(UploadY + y) * SceneWidth + UploadX + x] = rgb;
      image[(TexturedY + y) * SceneWidth + TexturedX + x] = rgb;
    }
}

GSBridgeFieldRegs scene_displayed_field(void)
{
  const GifDisplay d = gif_ntsc_display();
  GSBridgeFieldRegs regs;
  memset(&regs, 0, sizeof(regs));
  regs.PMODE = d.pmode;
  regs.SMODE1 = d.smode1;
  regs.SMODE2 = d.smode2;
  regs.DISPFB1 = d.dispfb1;
  regs.DISPLAY1 = d.display1;
  return regs;
}

int scene_draw_and_snapshot(GSBridge* bridge, const SceneCalls* calls, GSBridgeFrame* frame, char* err,
                            uint32_t err_size)
{
  static uint64_t words[2 * 4096];
  GifPacket packet;
  gif_init(&packet, words, sizeof(words) / 16);
  scene_append(&packet, 1);
  if (packet.overflowed)
  {
    snprintf(err, err_size, "the scene outgrew its packet buffer");
    return 0;
  }
  if (calls->submit(bridge, 3, packet.words, (uint32_t)(packet.quadwords * 16), err, err_size) != 1)
    return 0;
  const GSBridgeFieldRegs regs = scene_displayed_field();
  for (uint32_t field = 1; field <= 2; field++)
    if (calls->vsync(bridge, &regs, field, field & 1 ? 0 : 1, err, err_size) != 1)
      return 0;
  memset(frame, 0, sizeof(*frame));
  frame->size = sizeof(*frame);
  return calls->snapshot(bridge, frame, err, err_size) == 1;
}

size_t scene_count_mismatches(const char* what, const GSBridgeFrame* frame, const uint32_t* reference)
{
  size_t wrong = 0;
  for (uint32_t y = 0; y < frame->height; y++)
    for (uint32_t x = 0; x < frame->width; x++)
    {
      const uint32_t got = frame->pixels[(size_t)y * frame->width + x] & 0xFFFFFF;
      const uint32_t want = reference[(size_t)y * frame->width + x];
      if (got != want && wrong++ < 5)
        fprintf(stderr, "%s: pixel (%u, %u) is %06x, expected %06x\n", what, x, y, got, want);
    }
  return wrong;
}
