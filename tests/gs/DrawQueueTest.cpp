#include "GSStateFixture.h"

#include "common/Assertions.h"
#include "vemux/GS/GSPerfCounters.h"

#include <sys/resource.h>

#include <bit>
#include <cstdio>
#include <cstdlib>

namespace {

class DrawQueue : public GSStateTest
{
protected:
  // A triangle with its corner at pixel (x, y), eight pixels a side.
  void Triangle(int x, int y)
  {
    auto at = [](int px, int py) { return XyzReg(static_cast<uint16_t>(px * 16), static_cast<uint16_t>(py * 16), 1); };
    Write({{0x05, at(x, y)}, {0x05, at(x + 8, y)}, {0x05, at(x, y + 8)}});
  }

  // Circuit 1 shows a 640 x 448 picture of the buffer at fbp.
  void Display(uint32_t fbp)
  {
    privileged_.PMODE = 1;
    privileged_.SMODE1 = 2ull << 13;
    privileged_.DISPFB1 = fbp | 10ull << 9;
    privileged_.DISPLAY1 = 2559ull << 32 | 447ull << 44 | 3ull << 23;
    gs->RefreshDisplayCircuits();
  }

  // Blended triangles that draw only where depth allows, in two alpha-test states: with draw
  // buffering each state gets a slot of its own.
  void QueueTwoSlots()
  {
    Rebuild();
    SetUpDrawing();
    Write({{0x00, GSPrimType::Triangle | 0x40}, {0x42, 0x44}, {0x01, 0x40000000}, {0x47, 0x50000}});
    Triangle(0, 0);
    Write({{0x47, 0x50010}});
    Triangle(100, 0);
  }

  std::vector<uint32_t> Reasons() const
  {
    std::vector<uint32_t> r;
    for (const RecordedDraw& d : gs->draws)
      r.push_back(d.reason);
    return r;
  }
};

} // namespace

TEST_F(DrawQueue, StateChangesDrawTheQueueOnlyWhenTheyMatterToIt)
{
  SetUpDrawing();
  Write({{0x00, GSPrimType::Triangle}});
  Triangle(0, 0);
  // Fog colour does not matter to an unfogged draw; the alpha test does.
  Write({{0x3D, 0x123456}});
  Triangle(20, 0);
  EXPECT_TRUE(gs->draws.empty());
  EXPECT_EQ(gs->dirty, 0u);
  Write({{0x47, 0x50000}});
  Triangle(40, 0);
  ASSERT_EQ(Reasons(), std::vector<uint32_t>{GSFlushReason::CONTEXTCHANGE});
  EXPECT_EQ(gs->draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  // Eight-pixel triangles cover pixels 0 to 27 across and 0 to 7 down.
  const GSRect r = gs->draws[0].rect;
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 28);
  EXPECT_EQ(r.bottom, 8);
  EXPECT_EQ(gs->draws[0].context.TEST.U64, 0u);
}

TEST_F(DrawQueue, VsyncDrawsOnlyWhatADisplayedBufferShows)
{
  struct Case
  {
    uint32_t displayed_fbp;
    bool drawn;
  };
  const Case cases[] = {{0, true}, {0x100, false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.displayed_fbp);
    Restart();
    SetUpDrawing();
    Display(c.displayed_fbp);
    Write({{0x00, GSPrimType::Triangle}});
    Triangle(0, 0);
    gs->FlushPending(GSFlushReason::VSYNC);
    if (c.drawn)
    {
      EXPECT_EQ(Reasons(), std::vector<uint32_t>{GSFlushReason::VSYNC});
      continue;
    }
    // The draw stays queued, untouched, for the next flush.
    EXPECT_TRUE(gs->draws.empty());
    EXPECT_EQ(gs->index_queue->count, 3u);
    Write({{0x47, 0x50000}});
    Triangle(20, 0);
    EXPECT_EQ(Reasons(), std::vector<uint32_t>{GSFlushReason::CONTEXTCHANGE});
    EXPECT_EQ(gs->draws[0].indices.size(), 3u);
  }
}

TEST_F(DrawQueue, ResetDrawsWithItsReason)
{
  SetUpDrawing();
  Write({{0x00, GSPrimType::Triangle}});
  Triangle(0, 0);
  gs->ResetState(false);
  EXPECT_EQ(Reasons(), std::vector<uint32_t>{GSFlushReason::RESET});
  EXPECT_EQ(gs->flush_reason, GSFlushReason::UNKNOWN);
}

TEST_F(DrawQueue, VertexCountLimitStartsANewDraw)
{
  SetUpDrawing();
  GifStream s;
  s.Writes({{0x00, GSPrimType::Point}});
  s.Tag(0x3FFB + 1, GifStream::kRegList, {0x05, 0x0F});
  std::vector<uint64_t> words;
  for (int i = 0; i <= 0x3FFB; i++)
  {
    words.push_back(XyzReg(static_cast<uint16_t>(16 * (i % 600)), static_cast<uint16_t>(16 * (i / 600)), 0));
    words.push_back(0);
  }
  s.Words(words);
  Send(s);
  ASSERT_EQ(Reasons(), std::vector<uint32_t>{GSFlushReason::VERTEXCOUNT});
  EXPECT_EQ(gs->draws[0].indices.size(), 0x3FFBu);
  EXPECT_EQ(gs->index_queue->count, 1u);
}

TEST_F(DrawQueue, EmissionKeepsTheUnfinishedPrimitive)
{
  SetUpDrawing();
  Write({{0x00, GSPrimType::TriangleStrip}});
  for (int i = 0; i < 5; i++)
    Write({{0x05, XyzReg(static_cast<uint16_t>(16 * 10 * i), static_cast<uint16_t>(16 * 10 * (i % 2)), 0)}});
  gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
  ASSERT_EQ(gs->draws.size(), 1u);
  EXPECT_EQ(gs->draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 2, 3, 4}));
  EXPECT_EQ(gs->vertex_queue->tail, 2u);
  EXPECT_EQ(gs->vertex_queue->buffer[0].X, 16 * 30);
  EXPECT_EQ(gs->vertex_queue->buffer[1].X, 16 * 40);
  Write({{0x05, XyzReg(16 * 50, 0, 0)}});
  EXPECT_EQ(gs->index_queue->count, 3u);

  // A fan keeps its centre and its last vertex, and their ring positions.
  Restart();
  SetUpDrawing();
  Write({{0x18, 0x100 | 0x200ull << 32}, {0x00, GSPrimType::TriangleFan}});
  for (int i = 0; i < 4; i++)
    Write({{0x05, XyzReg(static_cast<uint16_t>(0x100 + 16 * 10 * i), static_cast<uint16_t>(0x200 + 16 * 10 * (i % 2)), 0)}});
  gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
  const GSVertexQueue& vq = *gs->vertex_queue;
  EXPECT_EQ(vq.tail, 2u);
  EXPECT_EQ(vq.buffer[0].X, 0x100);
  EXPECT_EQ(vq.buffer[1].X, 0x100 + 16 * 30);
  EXPECT_EQ(vq.ring_counter, 2u);
  EXPECT_EQ(vq.ring[1][0], 16 * 30);
  EXPECT_EQ(vq.ring[1][1], 16 * 10);
}

TEST_F(DrawQueue, DepthTestThatNeverPassesIsCountedButNotDrawn)
{
  SetUpDrawing();
  Write({{0x47, 0x10000}, {0x00, GSPrimType::Triangle}});
  Triangle(0, 0);
  const uint64_t before = g_gs_draw_number;
  gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
  EXPECT_TRUE(gs->draws.empty());
  EXPECT_EQ(g_gs_draw_number, before + 1);
  EXPECT_EQ(gs->index_queue->count, 0u);
}

TEST_F(DrawQueue, PerspectiveSpritesLoseUnresolvableCoordinateBits)
{
  SetUpDrawing();
  Write({{0x00, GSPrimType::Sprite | 0x10}});
  const uint32_t s_bits = std::bit_cast<uint32_t>(0.5f) | 0x3FF;
  const uint32_t q_bits = std::bit_cast<uint32_t>(1.0f) | 0xFF;
  Write({{0x02, s_bits | uint64_t{s_bits} << 32}, {0x01, uint64_t{std::bit_cast<uint32_t>(4.0f)} << 32},
         {0x05, XyzReg(0, 0, 0)}, {0x01, uint64_t{q_bits} << 32}, {0x05, XyzReg(160, 160, 0)}});
  gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
  ASSERT_EQ(gs->draws.size(), 1u);
  const GSDrawVertex& first = gs->draws[0].vertices[0];
  const GSDrawVertex& second = gs->draws[0].vertices[1];
  // Q exponent 127, S exponent 126: S keeps its bits under 0xFFFFFE00 << 1.
  EXPECT_EQ(std::bit_cast<uint32_t>(second.S), s_bits & (0xFFFFFE00u << 1));
  EXPECT_EQ(std::bit_cast<uint32_t>(second.Q), q_bits & 0xFFFFFF00u);
  // The sprite's first corner takes the second's Q.
  EXPECT_EQ(std::bit_cast<uint32_t>(first.Q), std::bit_cast<uint32_t>(second.Q));
}

TEST_F(DrawQueue, DrawsIntoADisplayedBufferAreCounted)
{
  SetUpDrawing(3);
  Display(3);
  const uint32_t before = g_gs_perf_counters.display_draws;
  Write({{0x00, GSPrimType::Triangle}});
  Triangle(0, 0);
  gs->FlushPending(GSFlushReason::VSYNC);
  EXPECT_EQ(g_gs_perf_counters.display_draws, before + 1);
}

TEST_F(DrawQueue, StorageGrowsByHalfAndStartsAtTenThousand)
{
  EXPECT_EQ(gs->vertex_limit, 9997u);
  gs->GrowVertexStorage();
  EXPECT_EQ(gs->vertex_limit, 14992u);
  gs->GrowVertexStorage();
  EXPECT_EQ(gs->vertex_limit, 22485u);
}

TEST_F(DrawQueue, AlternatingStatesShareSlotsWithDrawBuffering)
{
  for (bool buffering : {false, true})
  {
    SCOPED_TRACE(buffering);
    g_gs_active_options.UserHacks_DrawBuffering = buffering;
    QueueTwoSlots();
    Write({{0x47, 0x50000}});
    Triangle(200, 0);
    gs->FlushPending(GSFlushReason::GSREOPEN);
    if (!buffering)
    {
      EXPECT_EQ(Reasons(), (std::vector<uint32_t>{GSFlushReason::CONTEXTCHANGE, GSFlushReason::CONTEXTCHANGE,
                                                  GSFlushReason::GSREOPEN}));
      continue;
    }
    ASSERT_EQ(gs->draws.size(), 2u);
    EXPECT_EQ(gs->draws[0].indices.size(), 6u);
    EXPECT_EQ(gs->draws[0].context.TEST.U64, 0x50000u);
    EXPECT_EQ(gs->draws[1].context.TEST.U64, 0x50010u);
    EXPECT_EQ(gs->slot_count, 1);
  }
}

TEST_F(DrawQueue, SlotsDrawnForAnotherSlotsFlushSayContextChange)
{
  g_gs_active_options.UserHacks_DrawBuffering = true;
  QueueTwoSlots();
  ASSERT_EQ(gs->slot_count, 2);
  ASSERT_EQ(gs->current_slot, 1);
  gs->FlushPending(GSFlushReason::RESET);
  EXPECT_EQ(Reasons(), (std::vector<uint32_t>{GSFlushReason::CONTEXTCHANGE, GSFlushReason::RESET}));
}

TEST_F(DrawQueue, DrawingOnlyTheFirstSlotLeavesTheLiveRegistersAsWritten)
{
  g_gs_active_options.UserHacks_DrawBuffering = true;
  QueueTwoSlots();
  ASSERT_EQ(gs->slot_count, 2);
  Write({{0x47, 0x50020}, {0x3D, 0xABC}});

  gs->FlushQueuedDraws(true, false, GSFlushReason::CONTEXTCHANGE);
  ASSERT_EQ(gs->draws.size(), 1u);
  EXPECT_EQ(gs->draws[0].context.TEST.U64, 0x50000u);
  EXPECT_EQ(gs->env.CTXT[0].TEST.U64, 0x50020u);
  EXPECT_EQ(gs->env.FOGCOL.U64, 0xABCu);
  EXPECT_EQ(gs->draw_env.CTXT[0].TEST.U64, 0x50010u);
}

TEST_F(DrawQueue, ADrawLeftQueuedKeepsItsContextForTransferChecks)
{
  // An upload into the queued draw's frame buffer draws it first.
  auto upload_draws_it = [this](size_t drawn_before) {
    GifStream s;
    AppendUpload(s, 0, 10, 0, 300, 300, 8, 8, RandomBytes(8 * 8 * 4, 3));
    Send(s);
    ASSERT_EQ(gs->draws.size(), drawn_before + 1);
    EXPECT_EQ(gs->draws.back().reason, GSFlushReason::UPLOADDIRTYFRAME);
  };

  {
    SCOPED_TRACE("draw buffering, only slot 0 drawn");
    g_gs_active_options.UserHacks_DrawBuffering = true;
    QueueTwoSlots();
    ASSERT_EQ(gs->slot_count, 2);
    // The current slot, still queued, becomes slot 0.
    gs->FlushQueuedDraws(true, false, GSFlushReason::CONTEXTCHANGE);
    gs->CompactDrawQueue();
    ASSERT_EQ(gs->draws.size(), 1u);
    ASSERT_EQ(gs->index_queue->count, 3u);
    EXPECT_EQ(gs->draw_context, 0);
    upload_draws_it(1);
  }
  {
    SCOPED_TRACE("one slot, context 2, nothing displayed at vsync");
    g_gs_active_options.UserHacks_DrawBuffering = false;
    Rebuild();
    Write({{0x4D, Frame(0, 10, 0)}, {0x4F, 0x100}, {0x41, Scissor(0, 639, 0, 447)}, {0x19, 0},
           {0x00, GSPrimType::Triangle | 1u << 9}});
    Triangle(0, 0);
    gs->FlushPending(GSFlushReason::VSYNC);
    ASSERT_TRUE(gs->draws.empty());
    EXPECT_EQ(gs->draw_context, 1);
    upload_draws_it(0);
  }
}

TEST_F(DrawQueue, CulledFanTrianglesKeepTheQueuedOnes)
{
  SetUpDrawing();
  auto at = [](int x, int y) { return XyzReg(static_cast<uint16_t>(x * 16), static_cast<uint16_t>(y * 16), 0); };
  Write({{0x00, GSPrimType::TriangleFan}, {0x05, at(1000, 1000)}, {0x05, at(10, 10)}, {0x05, at(20, 10)},
         {0x05, at(1500, 1500)}});
  for (int i = 0; i < 50; i++)
    Write({{0x05, at(1600 + i, 1600)}});  // culled: the whole triangle lies outside the scissor
  Write({{0x05, at(30, 30)}});
  gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
  ASSERT_EQ(gs->draws.size(), 1u);
  const RecordedDraw& d = gs->draws[0];
  ASSERT_EQ(d.indices.size(), 9u);
  auto x_of = [&](size_t i) { return d.vertices[d.indices[i]].X / 16; };
  EXPECT_EQ(x_of(0), 1000);
  EXPECT_EQ(x_of(1), 10);
  EXPECT_EQ(x_of(2), 20);
  EXPECT_EQ(x_of(4), 20);
  EXPECT_EQ(x_of(5), 1500);
  EXPECT_EQ(x_of(7), 1649);  // the last culled vertex is the edge of the next triangle
  EXPECT_EQ(x_of(8), 30);
}

TEST_F(DrawQueue, BuffersThatCannotGrowEndTheProcessEvenWhenTheFailureIsIgnored)
{
  auto grow_past_the_address_limit = [&] {
    SetAssertionPolicy([](const char*) { return AssertionChoice::Ignore; });
    // The next size wants tens of GiB; a 4 GiB address limit makes the allocation fail
    // whatever the machine's overcommit setting.
    const rlimit limit{rlim_t{4} << 30, rlim_t{4} << 30};
    setrlimit(RLIMIT_AS, &limit);
    gs->vertex_limit = 0x55555555;
    gs->GrowVertexStorage();
    std::fputs("carried on\n", stderr);
    std::exit(0);
  };
  EXPECT_DEATH(grow_past_the_address_limit(), "Memory allocation failed");
}
