// Local-to-local moves of data the GPU drew, on the hardware renderer over the processor's Vulkan
// driver: whether done between targets or in local memory, local memory, the picture and what
// later draws read of the moved area equal the software renderer's, which moves everything in
// local memory.
#include "gs/Renderers/HW/BufferScene.h"

namespace {

using namespace buffer_scene;

const BufferScene kMoveScenes[] = {
  {"whole pages between 64-wide buffers the cache holds",
   {{kBase / 32, 1, C32, 64, 64}, {(kBase + 8 * kPage) / 32, 1, C32, 64, 64}},
   {{kBase, 1, C32, kBase + 8 * kPage, 1, C32, 0, 0, 0, 0, 64, 64}}},
  {"whole pages into a 64-wide buffer the cache does not hold",
   {{kBase / 32, 1, C32, 64, 64}},
   {{kBase, 1, C32, kBase + 8 * kPage, 1, C32, 0, 0, 0, 0, 64, 64}}},
  {"one page in the middle of a 64-wide buffer to another place in it",
   {{kBase / 32, 1, C32, 64, 128}},
   {{kBase, 1, C32, kBase, 1, C32, 0, 32, 0, 96, 64, 32}}},
  {"page-sized moves that continue where the last one ended",
   {{kBase / 32, 4, C32, 256, 64}, {(kBase + 16 * kPage) / 32, 4, C32, 256, 64}},
   {{kBase, 4, C32, kBase + 16 * kPage, 4, C32, 0, 0, 0, 0, 64, 32},
    {kBase + kPage, 4, C32, kBase + 17 * kPage, 4, C32, 0, 0, 0, 0, 64, 32},
    {kBase + 2 * kPage, 4, C32, kBase + 18 * kPage, 4, C32, 0, 0, 0, 0, 64, 32}}},
  {"an overlapping move within one buffer",
   {{kBase / 32, 4, C32, 256, 128}},
   {{kBase, 4, C32, kBase, 4, C32, 0, 0, 24, 12, 128, 64}}},
  {"a move to another place in a buffer the cache holds",
   {{kBase / 32, 4, C32, 256, 128}, {(kBase + 64 * kPage) / 32, 4, C32, 256, 128}},
   {{kBase, 4, C32, kBase + 64 * kPage, 4, C32, 16, 8, 40, 72, 100, 50}}},
  {"16-bit data moved 8 pixels left inside a 32-bit buffer",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C16, kBase, 4, C16, 8, 0, 0, 0, 64, 32}}},
  {"16-bit data of a block moved 8 pixels left inside a 32-bit buffer",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C16, kBase, 4, C16, 8, 0, 0, 0, 8, 8}}},
  {"16-bit data of a block moved 8 pixels right, in a buffer starting one block into a 32-bit one",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase + 1, 4, C16, kBase + 1, 4, C16, 0, 2, 8, 2, 6, 5}}},
  {"16-bit data moved 8 pixels right inside a 32-bit buffer",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C16, kBase, 4, C16, 0, 0, 8, 0, 64, 32}}},
  {"a move out of a buffer into its second page, addressed from that page, then the buffer read",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C32, kBase + kPage, 4, C32, 0, 0, 0, 0, 64, 32}},
   {},
   {{kBase, 4, C32, (kBase + 64 * kPage) / 32, 4, 256, 64}}},
  {"whole pages into a 64-wide buffer read as a texture before and after",
   {{kBase / 32, 1, C32, 64, 64}, {(kBase + 8 * kPage) / 32, 1, C32, 64, 64}},
   {{kBase, 1, C32, kBase + 8 * kPage, 1, C32, 0, 0, 0, 0, 64, 64}},
   {{kBase + 8 * kPage, 1, C32, (kBase + 32 * kPage) / 32, 1, 64, 64}},
   {{kBase + 8 * kPage, 1, C32, (kBase + 40 * kPage) / 32, 1, 64, 64}}},
  {"whole pages into a 64-wide buffer that lies inside a taller one, both read after",
   {{kBase / 32, 1, C32, 64, 64}, {(kBase + 8 * kPage) / 32, 1, C32, 64, 256},
    {(kBase + 10 * kPage) / 32, 1, C32, 64, 64}},
   {{kBase, 1, C32, kBase + 10 * kPage, 1, C32, 0, 0, 0, 0, 64, 64}},
   {},
   {{kBase + 10 * kPage, 1, C32, (kBase + 32 * kPage) / 32, 1, 64, 64},
    {kBase + 8 * kPage, 1, C32, (kBase + 40 * kPage) / 32, 1, 64, 256}}},
  {"16-bit data of a block moved 8 pixels left, the block read as a texture before and after",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C16, kBase, 4, C16, 8, 0, 0, 0, 8, 8}},
   {{kBase, 4, C32, (kBase + 32 * kPage) / 32, 1, 8, 8}},
   {{kBase, 4, C32, (kBase + 40 * kPage) / 32, 1, 8, 8}}},
  {"16-bit data of a block moved 8 pixels left, the block read through a one-page-wide buffer before and after",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C16, kBase, 4, C16, 8, 0, 0, 0, 8, 8}},
   {{kBase, 1, C32, (kBase + 32 * kPage) / 32, 1, 8, 8}},
   {{kBase, 1, C32, (kBase + 40 * kPage) / 32, 1, 8, 8}}},
  {"whole pages into a 64-wide buffer read through a 2-page-wide buffer before and after",
   {{kBase / 32, 1, C32, 64, 64}, {(kBase + 8 * kPage) / 32, 1, C32, 64, 64}},
   {{kBase, 1, C32, kBase + 8 * kPage, 1, C32, 0, 0, 0, 0, 64, 64}},
   {{kBase + 8 * kPage, 2, C32, (kBase + 32 * kPage) / 32, 1, 64, 32}},
   {{kBase + 8 * kPage, 2, C32, (kBase + 40 * kPage) / 32, 1, 64, 32}}},
  {"a move whose destination reaches past row 1280",
   {{kBase / 32, 1, C32, 64, 64}, {(kBase + 8 * kPage) / 32, 1, C32, 64, 64}},
   {{kBase, 1, C32, kBase + 8 * kPage, 1, C32, 0, 0, 0, 1250, 64, 64}}},
  {"a memory move into another page of a drawn 4-page-wide buffer",
   {{kBase / 32, 4, C32, 256, 64}},
   {{0, 10, C32, kBase + kPage, 4, C32, 0, 0, 0, 0, 64, 32}}},
  {"a memory move into the second page row of a drawn 4-page-wide buffer",
   {{kBase / 32, 4, C32, 256, 64}},
   {{0, 10, C32, kBase + 4 * kPage, 4, C32, 8, 4, 16, 8, 40, 20}}},
  {"a move between formats of different pixel size stays in memory",
   {{kBase / 32, 4, C32, 256, 64}},
   {{kBase, 4, C32, kBase + 64 * kPage, 4, C16, 0, 0, 0, 0, 64, 32}}},
};

class GpuMovesVK : public RendererDifferentialTest
{
};

} // namespace

TEST_F(GpuMovesVK, MovesOfDrawnDataReadBackAsTheSoftwareRendererMovesThem)
{
  for (const BufferScene& c : kMoveScenes)
  {
    SCOPED_TRACE(c.name);
    ExpectSameOutcome(BufferSceneRun(c));
  }
}
