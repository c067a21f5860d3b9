// GIF packets come from outside: these tests feed the walker whole, split and malformed streams.
#include "GSStateFixture.h"

#include <cstring>
#include <random>

namespace {

constexpr uint8_t kAD = GIFPackedReg::A_D;

// A stream with every kind of tag: register writes, general PACKED loops, whole-tag vertex runs
// (also the repeated 9-register form), REGLIST with an odd register count, empty tags, an
// upload in one IMAGE tag and one staged over two, and a local-to-local move.
GifStream MixedStream()
{
  GifStream s;
  s.Writes({{0x4C, Frame(0, 10, 0)}, {0x4E, 0x100}, {0x40, Scissor(0, 639, 0, 447)}, {0x18, 0x1000 | 0x800ull << 32},
            {0x3D, 0x123456}});
  s.Tag(2, GifStream::kPacked, {GIFPackedReg::RGBA, GIFPackedReg::STQ, GIFPackedReg::UV, GIFPackedReg::XYZF2}, true,
        GSPrimType::Triangle);
  for (int i = 0; i < 2; i++)
  {
    s.PackedRGBA(10, 20, 30, 40).PackedSTQ(0.5f, 0.25f, 2.0f).Qword(0x10 | 0x20ull << 32, 0);
    s.PackedXYZF2(static_cast<uint16_t>(0x1000 + 160 * i), 0x800, 7, 3);
  }
  s.Tag(3, GifStream::kPacked, {GIFPackedReg::STQ, GIFPackedReg::RGBA, GIFPackedReg::XYZF2});
  for (int i = 0; i < 3; i++)
    s.PackedSTQ(1.0f, 2.0f, 3.0f).PackedRGBA(1, 2, 3, 4).PackedXYZF2(static_cast<uint16_t>(0x1200 + 48 * i), 0x900, 5, 1, i == 1);
  s.Tag(1, GifStream::kPacked,
        {GIFPackedReg::STQ, GIFPackedReg::RGBA, GIFPackedReg::XYZF2, GIFPackedReg::STQ, GIFPackedReg::RGBA,
         GIFPackedReg::XYZF2, GIFPackedReg::STQ, GIFPackedReg::RGBA, GIFPackedReg::XYZF2},
        true, GSPrimType::TriangleStrip);
  for (int i = 0; i < 3; i++)
    s.PackedSTQ(0.5f, 0.5f, 1.0f).PackedRGBA(9, 8, 7, 6).PackedXYZF2(static_cast<uint16_t>(0x1100 + 64 * i), 0xA00, 9, 2);
  s.Tag(0, GifStream::kPacked, {kAD}, true, GSPrimType::Point);
  s.Tag(2, GifStream::kPacked, {GIFPackedReg::STQ, GIFPackedReg::RGBA, GIFPackedReg::XYZ2});
  for (int i = 0; i < 2; i++)
    s.PackedSTQ(0.75f, 0.5f, 1.0f).PackedRGBA(5, 5, 5, 5).PackedXYZ2(static_cast<uint16_t>(0x1300 + 16 * i), 0xB00, 77);
  s.Writes({{0x47, 0x30000}, {0x00, GSPrimType::Sprite}});
  s.Tag(3, GifStream::kRegList, {0x01, 0x05, 0x0F});
  s.Words({0x80402010, XyzReg(0x1400, 0x900, 3), 0, 0x10203040, XyzReg(0x1500, 0xA00, 3), 0, 0x11, XyzReg(0x1600, 0xB00, 4),
           0});
  AppendUpload(s, 0x200, 1, 0, 3, 5, 16, 16, RandomBytes(16 * 16 * 4, 1));
  AppendUpload(s, 0x300, 2, 0x13, 0, 0, 32, 8, RandomBytes(32 * 8, 2), 9);
  s.Writes({{0x50, BitBlt(0x200, 1, 0, 0x200, 1, 0)}, {0x51, TrxPos(3, 5, 4, 6)}, {0x52, TrxReg(8, 8)}, {0x53, 2}});
  s.Writes({{0x00, GSPrimType::Line}, {0x05, XyzReg(0x1000, 0x900, 1)}, {0x4C, Frame(4, 10, 0)},
            {0x05, XyzReg(0x1100, 0x940, 1)}, {0x05, XyzReg(0x1180, 0x980, 1)}});
  return s;
}

// Everything a walk decides, kept after its state is gone (one local memory exists at a time).
struct Snapshot
{
  explicit Snapshot(const RecordingRenderer& gs)
    : draws(gs.draws)
    , general(&gs.env.PRIM, &gs.env.PRIM + 15)
    , vertex(gs.vertex)
    , q(gs.q)
    , dirty(gs.dirty)
    , head(gs.vertex_queue->head)
    , tail(gs.vertex_queue->tail)
    , indices(gs.index_queue->count)
    , path(gs.gif_paths[3])
    , transfer_end(gs.transfer.end)
    , transfers(gs.draw_transfers.size())
    , memory(gs.mem.storage, gs.mem.storage + kGSLocalMemorySize)
  {
    for (const GSDrawContext& c : gs.env.CTXT)
      contexts.insert(contexts.end(), &c.XYOFFSET.U64, &c.XYOFFSET.U64 + 12);
  }

  std::vector<RecordedDraw> draws;
  std::vector<GIFRegPRIM> general;
  std::vector<uint64_t> contexts;
  GSDrawVertex vertex;
  float q;
  uint32_t dirty, head, tail, indices;
  GSGifPath path;
  int32_t transfer_end;
  size_t transfers;
  std::vector<uint8_t> memory;
};

void ExpectSame(const Snapshot& a, const Snapshot& b)
{
  ASSERT_EQ(a.draws.size(), b.draws.size());
  for (size_t i = 0; i < a.draws.size(); i++)
  {
    SCOPED_TRACE(i);
    const RecordedDraw &x = a.draws[i], &y = b.draws[i];
    ASSERT_EQ(x.vertices.size(), y.vertices.size());
    EXPECT_EQ(0, std::memcmp(x.vertices.data(), y.vertices.data(), x.vertices.size() * sizeof(GSDrawVertex)));
    EXPECT_EQ(x.indices, y.indices);
    EXPECT_EQ(x.reason, y.reason);
    EXPECT_EQ(x.prim, y.prim);
  }
  EXPECT_EQ(0, std::memcmp(a.general.data(), b.general.data(), a.general.size() * sizeof(GIFRegPRIM)));
  EXPECT_EQ(a.contexts, b.contexts);
  EXPECT_EQ(0, std::memcmp(&a.vertex, &b.vertex, sizeof(GSDrawVertex)));
  EXPECT_EQ(a.q, b.q);
  EXPECT_EQ(a.dirty, b.dirty);
  EXPECT_EQ(a.head, b.head);
  EXPECT_EQ(a.tail, b.tail);
  EXPECT_EQ(a.indices, b.indices);
  EXPECT_EQ(0, std::memcmp(&a.path, &b.path, sizeof(GSGifPath)));
  EXPECT_EQ(a.transfer_end, b.transfer_end);
  EXPECT_EQ(a.transfers, b.transfers);
  EXPECT_TRUE(a.memory == b.memory);
}

} // namespace

class GifWalker : public GSStateTest
{
protected:
  // The state walked through the stream in pieces of the given sizes, the rest in one call.
  Snapshot Walk(const GifStream& s, const std::vector<uint32_t>& pieces)
  {
    Restart();
    uint32_t at = 0;
    for (uint32_t n : pieces)
    {
      gs->TransferPackets(s.data() + at * 16, n);
      at += n;
    }
    gs->TransferPackets(s.data() + at * 16, s.qwords() - at);
    return Snapshot(*gs);
  }
};

TEST_F(GifWalker, SplitAtAnyQuadwordGivesTheSameStateAndMemory)
{
  const GifStream s = MixedStream();
  const Snapshot whole = Walk(s, {});
  ASSERT_EQ(whole.draws.size(), 2u);
  ASSERT_EQ(whole.transfers, 3u);

  for (uint32_t split = 1; split < s.qwords() && !HasFailure(); split++)
  {
    SCOPED_TRACE(split);
    ExpectSame(whole, Walk(s, {split}));
  }
  ExpectSame(whole, Walk(s, std::vector<uint32_t>(s.qwords(), 1)));
}

TEST_F(GifWalker, TagRulesForEmptyTagsRegisterCountsAndEndOfPacket)
{
  // STQ sets q to 2.0; an empty tag with PRE neither resets q nor writes PRIM.
  GifStream s;
  s.Tag(1, GifStream::kPacked, {GIFPackedReg::STQ}).PackedSTQ(0, 0, 2.0f);
  s.Tag(0, GifStream::kPacked, {kAD}, true, GSPrimType::Sprite | 0x10);
  Send(s);
  EXPECT_EQ(gs->q, 2.0f);
  EXPECT_EQ(gs->env.PRIM.U64, 0u);

  // NREG 0 means sixteen registers a loop; EOP does not end the walk.
  GifStream sixteen;
  sixteen.Tag(1, GifStream::kPacked, std::vector<uint8_t>(16, kAD), false, 0, true);
  for (int i = 0; i < 16; i++)
    sixteen.AddressData(0x3D, 0x100 + i);
  sixteen.Writes({{0x22, 1}});
  Send(sixteen);
  EXPECT_EQ(gs->env.FOGCOL.U64, 0x10Fu);
  EXPECT_EQ(gs->env.SCANMSK.U64, 1u);
  EXPECT_EQ(gs->gif_paths[3].nloop, 0u);
}

TEST_F(GifWalker, PrimFromTheTagOnlyInPackedTags)
{
  struct Case
  {
    GifStream::Format flg;
    bool pre;
    uint64_t prim;
  };
  const Case cases[] = {
    {GifStream::kPacked, true, GSPrimType::TriangleFan | 0x18},
    {GifStream::kPacked, false, 0},
    {GifStream::kRegList, true, 0},
    {GifStream::kImage, true, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.flg);
    Restart();
    GifStream s;
    s.Tag(1, c.flg, {0x0F}, c.pre, GSPrimType::TriangleFan | 0x18).Qword(0, 0x0F);
    Send(s);
    EXPECT_EQ(gs->env.PRIM.U64, c.prim);
  }
}

TEST_F(GifWalker, RegListWithAnOddRegisterCountSkipsThePaddingWord)
{
  GifStream s;
  s.Tag(1, GifStream::kRegList, {0x01, 0x03, 0x0A}).Words({0x44332211, 0x00050006, 0x7Full << 56});
  s.Writes({{0x46, 1}});
  Send(s);
  EXPECT_EQ(gs->vertex.R, 0x11);
  EXPECT_EQ(gs->vertex.A, 0x44);
  EXPECT_EQ(gs->vertex.U, 6);
  EXPECT_EQ(gs->vertex.V, 5);
  EXPECT_EQ(gs->vertex.FOG, 0x7Fu);
  EXPECT_EQ(gs->env.COLCLAMP.U64, 1u);  // the padding word was not taken for a tag
}

TEST_F(GifWalker, AddressDataTakesTheLowSevenAddressBits)
{
  GifStream s;
  s.Tag(2, GifStream::kPacked, {kAD}).AddressData(0x80 | 0x3D, 0x55).Qword(0x66, 0x100 | 0x22);
  Send(s);
  EXPECT_EQ(gs->env.FOGCOL.U64, 0x55u);
  EXPECT_EQ(gs->env.SCANMSK.U64, 0x66u);  // bits above the address byte are ignored
}

TEST_F(GifWalker, ImageDataWithoutAnUploadIsDropped)
{
  for (uint64_t xdir : {1u, 3u})
  {
    SCOPED_TRACE(xdir);
    Restart();
    Write({{0x50, BitBlt(0, 1, 0, 0, 1, 0)}, {0x51, 0}, {0x52, TrxReg(8, 8)}, {0x53, xdir}});
    GifStream s;
    s.Tag(4, GifStream::kImage, {}).Bytes(RandomBytes(64, 3));
    s.Writes({{0x3D, 7}});
    Send(s);
    EXPECT_EQ(gs->env.FOGCOL.U64, 7u);
    const std::vector<uint8_t> zero(kGSLocalMemorySize, 0);
    EXPECT_EQ(0, std::memcmp(gs->mem.storage, zero.data(), zero.size()));
  }
}

// Random streams: every tag kind, register address and transfer register value the bytes give.
TEST_F(GifWalker, RandomStreamsAreWalkedWithoutFault)
{
  std::mt19937_64 rng(12345);
  for (int round = 0; round < 8; round++)
  {
    SCOPED_TRACE(round);
    GifStream s;
    for (int tag = 0; tag < 400; tag++)
    {
      const uint32_t flg = rng() % 3;
      const uint32_t nloop = rng() % 6;
      std::vector<uint8_t> regs(1 + rng() % 16);
      for (uint8_t& r : regs)
        r = static_cast<uint8_t>(rng() % 16);
      s.Tag(nloop, static_cast<GifStream::Format>(flg), regs, rng() % 2, static_cast<uint32_t>(rng()));
      const size_t data = flg == 1 ? (nloop * regs.size() + 1) / 2 : nloop * (flg == 0 ? regs.size() : 1);
      for (size_t q = 0; q < data; q++)
      {
        // Small register values keep transfers and draws to sizes a test can afford.
        const uint64_t value = rng() & 0x00FF00FF00FF00FFull;
        s.Qword(value, (rng() % 3 == 0) ? 0x50 + rng() % 5 : rng());
      }
    }
    gs->TransferPackets(s.data(), s.qwords());
    gs->FlushPending(GSFlushReason::VSYNC);
  }
}
