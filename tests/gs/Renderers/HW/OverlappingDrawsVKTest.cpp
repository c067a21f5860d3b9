// Draws into buffers of different widths that share pages, on the hardware renderer over the
// processor's Vulkan driver: whichever target holds the newest pixels of a page, local memory, the
// picture and what a later draw reads of the pages equal the software renderer's.
#include "gs/Renderers/HW/BufferScene.h"

namespace {

using namespace buffer_scene;

// A buffer painted after another one over some of its pages, then read whole where stated.
const BufferScene kScenes[] = {
  {"a one-page-wide buffer at the base of a drawn 4-page-wide one",
   {{kBase / 32, 4, C32, 256, 64}, {kBase / 32, 1, C32, 64, 64}},
   {}},
  {"a one-page-wide buffer at the base of a drawn 4-page-wide one, which is then read at its old width",
   {{kBase / 32, 4, C32, 256, 64}, {kBase / 32, 1, C32, 64, 64}},
   {},
   {},
   {{kBase, 4, C32, (kBase + 64 * kPage) / 32, 4, 256, 64}}},
  {"a one-page-wide buffer at the base of a drawn 4-page-wide one, read at its old width two pages along",
   {{kBase / 32, 4, C32, 256, 64}, {kBase / 32, 1, C32, 64, 64}},
   {},
   {},
   {{kBase, 4, C32, (kBase + 64 * kPage) / 32, 4, 128, 32}}},
  {"a one-page-wide buffer at the base of a drawn 4-page-wide one, read at its old width in its first page",
   {{kBase / 32, 4, C32, 256, 64}, {kBase / 32, 1, C32, 64, 64}},
   {},
   {},
   {{kBase, 4, C32, (kBase + 64 * kPage) / 32, 4, 64, 32}}},
  {"a two-page-wide buffer at the base of a drawn 4-page-wide one",
   {{kBase / 32, 4, C32, 256, 64}, {kBase / 32, 2, C32, 128, 64}},
   {}},
  {"a 4-page-wide buffer over a drawn one-page-wide one at its base",
   {{kBase / 32, 1, C32, 64, 64}, {kBase / 32, 4, C32, 256, 64}},
   {}},
  {"a 4-page-wide buffer over the top of a drawn one-page-wide one 4 pages tall",
   {{kBase / 32, 1, C32, 64, 128}, {kBase / 32, 4, C32, 128, 32}},
   {}},
  {"a one-page-wide buffer one page into a drawn 4-page-wide one",
   {{kBase / 32, 4, C32, 256, 64}, {(kBase + kPage) / 32, 1, C32, 64, 64}},
   {}},
  {"a one-page-wide buffer one page into a drawn 4-page-wide one, which is then read",
   {{kBase / 32, 4, C32, 256, 64}, {(kBase + kPage) / 32, 1, C32, 64, 64}},
   {},
   {},
   {{kBase, 4, C32, (kBase + 64 * kPage) / 32, 4, 256, 64}}},
  {"a one-page-wide buffer 5 pages into a drawn 4-page-wide one, 2 pages tall, partly covered",
   {{kBase / 32, 4, C32, 256, 128}, {(kBase + 5 * kPage) / 32, 1, C32, 40, 52}},
   {}},
  {"a drawn 4-page-wide buffer whose first block is read as 16-bit texels",
   {{kBase / 32, 4, C32, 256, 64}},
   {},
   {},
   {{kBase, 4, C16, (kBase + 64 * kPage) / 32, 4, 16, 8}}},
  {"a drawn 4-page-wide buffer whose corner is read as 16-bit texels",
   {{kBase / 32, 4, C32, 256, 64}},
   {},
   {},
   {{kBase, 4, C16, (kBase + 64 * kPage) / 32, 4, 16, 16}}},
  {"a drawn one-page-wide buffer 4 pages tall read one page wide from its third page",
   {{kBase / 32, 1, C32, 64, 128}},
   {},
   {},
   {{kBase + 2 * kPage, 1, C32, (kBase + 64 * kPage) / 32, 4, 64, 64}}},
  {"a one-page-wide depth buffer at the base of a drawn 4-page-wide one",
   {{kBase / 32, 4, C32, 256, 64, kBase / 32 + 8}, {kBase / 32 + 16, 1, C32, 64, 64, kBase / 32 + 8}},
   {}},
  {"a 4-page-wide depth buffer over a drawn one-page-wide one 4 pages tall",
   {{kBase / 32, 1, C32, 64, 128, kBase / 32 + 8}, {kBase / 32 + 16, 4, C32, 128, 32, kBase / 32 + 8}},
   {}},
  {"a sprite right of and below a drawn 4-page-wide depth buffer, drawn 10 pages wide",
   {{kBase / 32, 4, C32, 256, 64, kBase / 32 + 80}, {kBase / 32 + 160, 10, C32, 8, 8, kBase / 32 + 80, 600, 200}},
   {}},
  {"a sprite right of and below a drawn 4-page-wide buffer, drawn 10 pages wide",
   {{kBase / 32, 4, C32, 256, 64}, {kBase / 32, 10, C32, 8, 8, 0, 600, 200}},
   {}},
  {"a sprite in the first page row right of a drawn 4-page-wide buffer, drawn 10 pages wide",
   {{kBase / 32, 4, C32, 256, 64}, {kBase / 32, 10, C32, 8, 8, 0, 300, 8}},
   {}},
  {"a sprite in the second page row of a drawn 10-page-wide buffer, drawn 4 pages wide",
   {{kBase / 32, 10, C32, 640, 64}, {kBase / 32, 4, C32, 8, 8, 0, 200, 40}},
   {}},
  {"a sprite below a drawn 10-page-wide buffer, drawn 4 pages wide",
   {{kBase / 32, 10, C32, 640, 64}, {kBase / 32, 4, C32, 8, 8, 0, 600, 200}},
   {}},
  {"a sprite in the second page row of a drawn 4-page-wide buffer, drawn one page wide",
   {{kBase / 32, 4, C32, 256, 64}, {kBase / 32, 1, C32, 8, 8, 0, 8, 40}},
   {}},
  {"a sprite in the second page row of a drawn 4-page-wide 16-bit buffer, drawn 10 pages wide",
   {{kBase / 32, 4, C16, 256, 128}, {kBase / 32, 10, C16, 8, 8, 0, 100, 80}},
   {}},
  {"only the depth of a sprite below a drawn 4-page-wide depth buffer, drawn 10 pages wide",
   {{kBase / 32, 4, C32, 256, 64, kBase / 32 + 80},
    {kBase / 32 + 160, 10, C32, 8, 8, kBase / 32 + 80, 600, 200, 0xFFFFFFFF}},
   {}},
  {"only the depth of a sprite in the second page row of a drawn 10-page-wide depth buffer, drawn 4 pages wide",
   {{kBase / 32, 10, C32, 640, 64, kBase / 32 + 80},
    {kBase / 32 + 160, 4, C32, 8, 8, kBase / 32 + 80, 200, 40, 0xFFFFFFFF}},
   {}},
  {"a drawn 16-bit buffer whose corner is read as 32-bit texels",
   {{kBase / 32, 4, C16, 256, 64}},
   {},
   {},
   {{kBase, 4, C32, (kBase + 64 * kPage) / 32, 4, 16, 16}}},
};

class OverlappingDrawsVK : public RendererDifferentialTest
{
};

} // namespace

TEST_F(OverlappingDrawsVK, DrawsIntoBuffersSharingPagesReadBackAsTheSoftwareRendererDrawsThem)
{
  for (const BufferScene& c : kScenes)
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(BufferSceneRun(c));
  }
}

TEST_F(OverlappingDrawsVK, TexturesLookedForInsideAndAcrossTargetsReadAsTheSoftwareRendererReadsThem)
{
  for (const uint8_t inside : {1, 2})
  {
    options.UserHacks_TextureInsideRt = inside;
    for (const BufferScene& c : kScenes)
    {
      if (c.reads_before.empty() && c.reads_after.empty())
        continue;
      SCOPED_TRACE(testing::Message() << c.name << ", textures inside targets " << int{inside});
      ExpectSameOutcome(BufferSceneRun(c));
    }
  }
}
