// GIF streams give the same result however the host cuts them into calls and wherever the state
// is saved and loaded in between: generated streams delivered whole, one quadword per call, and
// one quadword per call with a save and a load after each.
#include "GSReference.h"
#include "GSStateFixture.h"
#include "GSStreamGenerator.h"

#include "vemux/GS/GSFreezeData.h"

#include <array>
#include <cstring>

namespace {

struct OptionSet
{
  const char* name;
  GSRendererType renderer;
  bool autoflush_sw;
  uint8_t autoflush_level;
  bool draw_buffering;
};

constexpr OptionSet kOptionSets[] = {
  {"software", GSRendererType::Software, false, 0, false},
  {"software with auto-flush", GSRendererType::Software, true, 0, false},
  {"hardware, auto-flush level 0, draw buffering", GSRendererType::Vulkan, false, 0, true},
  {"hardware, auto-flush level 1, draw buffering", GSRendererType::Vulkan, false, 1, true},
  {"hardware, auto-flush level 2, draw buffering", GSRendererType::Vulkan, false, 2, true},
};

// One draw as the renderer sees it: the vertices its indices name, in index order, and the state
// it draws with.
struct Draw
{
  uint32_t reason;
  uint64_t prim;
  GSRect rect;
  std::vector<uint64_t> context;
  std::vector<uint8_t> vertices;
};

// Everything a stream leaves behind that a renderer or a later stream could see.
struct Outcome
{
  std::vector<uint8_t> memory;
  std::vector<uint64_t> registers;  // the fifteen general registers, then both contexts
  std::vector<uint8_t> state;       // vertex, pending Q, transfer and staged bytes, GIF paths
  std::vector<Draw> draws;
};

template <typename T>
void Append(std::vector<uint8_t>& out, const T& value)
{
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof(value));
}

std::vector<uint64_t> ContextRegisters(const GSDrawContext& c)
{
  return {c.XYOFFSET.U64, c.TEX0.U64, c.TEX1.U64, c.CLAMP.U64, c.MIPTBP1.U64, c.MIPTBP2.U64,
          c.SCISSOR.U64,  c.ALPHA.U64, c.TEST.U64, c.FBA.U64,   c.FRAME.U64,   c.ZBUF.U64};
}

// How a stream reaches the state.
enum class Delivery
{
  kWhole,
  kQuadwords,
  kQuadwordsWithSaveAndLoad,
};

class DeliveryTest : public GSStateTest
{
protected:
  void Apply(const OptionSet& o)
  {
    g_gs_renderer_type = o.renderer;
    g_gs_active_options.autoflush_sw = o.autoflush_sw;
    g_gs_active_options.UserHacks_AutoFlushLevel = o.autoflush_level;
    g_gs_active_options.UserHacks_DrawBuffering = o.draw_buffering;
    Rebuild();
  }

  Outcome Run(const OptionSet& o, const GifStream& s, Delivery delivery)
  {
    Apply(o);
    if (delivery == Delivery::kWhole)
    {
      gs->TransferPackets(s.data(), s.qwords());
    }
    else
    {
      std::vector<uint8_t> block(kGSStateBlockSize);
      for (uint32_t q = 0; q < s.qwords(); q++)
      {
        gs->TransferPackets(s.data() + 16 * q, 1);
        if (delivery == Delivery::kQuadwordsWithSaveAndLoad)
          SaveAndLoad(block);
      }
    }
    gs->FlushPending(GSFlushReason::GSREOPEN);
    return Capture();
  }

  // Into a state whose memory, transfer and pending Q are garbage, as in another process: what the
  // block does not bring back cannot come from the saved state. (The load resets the rest.)
  void SaveAndLoad(std::vector<uint8_t>& block)
  {
    GSFreezeData data{kGSStateBlockSize, block.data()};
    ASSERT_EQ(gs->SerializeState(data, false), 0);
    std::memset(gs->mem.storage, 0xCD, kGSLocalMemorySize);
    // The uploads of these streams stage a few kilobytes at most.
    std::memset(gs->transfer.transfer_staging.get(), 0xCD, 0x10000);
    GSTransferState& t = gs->transfer;
    t.x = t.y = t.w = t.h = t.start = t.end = t.total = -1;
    t.rect = {-1, -1, -1, -1};
    t.blit.U64 = t.pos.U64 = t.reg.U64 = ~0ull;
    t.is_write = 0xCD;
    gs->q = -1.0f;
    ASSERT_EQ(gs->DeserializeState(&data), 0);
  }

  Outcome Capture() const
  {
    Outcome out;
    out.memory.assign(gs->mem.storage, gs->mem.storage + kGSLocalMemorySize);
    out.registers.assign(&gs->env.PRIM.U64, &gs->env.PRIM.U64 + 15);
    for (const GSDrawContext& c : gs->env.CTXT)
    {
      const std::vector<uint64_t> regs = ContextRegisters(c);
      out.registers.insert(out.registers.end(), regs.begin(), regs.end());
    }
    Append(out.state, gs->vertex);
    Append(out.state, gs->q);
    const GSTransferState& t = gs->transfer;
    for (const int32_t v : {t.x, t.y, t.w, t.h, t.start, t.end, t.total})
      Append(out.state, v);
    Append(out.state, t.rect);
    for (const uint64_t v : {t.blit.U64, t.pos.U64, t.reg.U64})
      Append(out.state, v);
    Append(out.state, t.is_write);
    if (t.is_write)
      out.state.insert(out.state.end(), t.transfer_staging.get() + t.start, t.transfer_staging.get() + t.end);
    for (const GSGifPath& p : gs->gif_paths)
    {
      // A save rewrites the loop and register counts of the tag a path holds to its live counts,
      // which are compared on their own; a path without loops left keeps only its tag and
      // register index.
      const uint64_t tag = p.tag & ~(0x7FFFull | 0xFull << 60);
      for (const uint64_t v : {tag, uint64_t{p.nloop}, uint64_t{p.reg}})
        Append(out.state, v);
      if (p.nloop)
      {
        Append(out.state, p.nreg);
        Append(out.state, p.run);
        Append(out.state, p.regs);
      }
    }
    for (const RecordedDraw& d : gs->draws)
    {
      Draw draw{d.reason, d.prim, d.rect, ContextRegisters(d.context), {}};
      for (const uint16_t i : d.indices)
        Append(draw.vertices, d.vertices[i]);
      out.draws.push_back(std::move(draw));
    }
    return out;
  }
};

testing::AssertionResult SameState(const Outcome& a, const Outcome& b)
{
  if (a.memory != b.memory)
  {
    size_t i = 0;
    while (a.memory[i] == b.memory[i])
      i++;
    return testing::AssertionFailure()
           << (testing::Message() << "local memory differs first at byte 0x" << std::hex << i);
  }
  for (size_t i = 0; i < a.registers.size(); i++)
  {
    if (a.registers[i] != b.registers[i])
      return testing::AssertionFailure() << (testing::Message() << "register " << i << " differs: 0x" << std::hex
                                                                << a.registers[i] << " and 0x" << b.registers[i]);
  }
  if (a.state != b.state)
  {
    size_t i = 0;
    while (i < std::min(a.state.size(), b.state.size()) && a.state[i] == b.state[i])
      i++;
    return testing::AssertionFailure() << "vertex, pending Q, transfer or GIF paths differ from byte " << i;
  }
  return testing::AssertionSuccess();
}

// The same draws with the same state and vertices. A run of triplets tests the whole drawing
// state once before its first triplet, where single positions whose ADC bit is set test only a
// change of primitive class or of XYOFFSET: a draw closed at the start of such a run when the
// stream comes whole stays open over its skipped vertices when it comes in pieces, and is closed
// later by something else. The pictures are the same; only the draw's reason differs.
testing::AssertionResult SameDraws(const Outcome& whole, const Outcome& pieces)
{
  if (whole.draws.size() != pieces.draws.size())
    return testing::AssertionFailure() << whole.draws.size() << " draws whole, " << pieces.draws.size()
                                       << " in pieces";
  for (size_t i = 0; i < whole.draws.size(); i++)
  {
    const Draw& a = whole.draws[i];
    const Draw& b = pieces.draws[i];
    const bool same_reason = a.reason == b.reason || a.reason == GSFlushReason::CONTEXTCHANGE;
    if (!same_reason || a.prim != b.prim || std::memcmp(&a.rect, &b.rect, sizeof(GSRect)) != 0 ||
        a.context != b.context || a.vertices != b.vertices)
    {
      return testing::AssertionFailure() << (testing::Message() << "draw " << i << " differs (reasons 0x" << std::hex
                                                                << a.reason << " and 0x" << b.reason << ", PRIM 0x"
                                                                << a.prim << " and 0x" << b.prim << ")");
    }
  }
  return testing::AssertionSuccess();
}

} // namespace

TEST_F(DeliveryTest, WholeAndQuadwordByQuadwordDeliveryAgree)
{
  for (const OptionSet& o : kOptionSets)
  {
    for (uint32_t seed = 1; seed <= 4; seed++)
    {
      SCOPED_TRACE(testing::Message() << o.name << ", seed " << seed);
      const GifStream s = GSStreamGenerator(seed).Make(4000);
      const Outcome whole = Run(o, s, Delivery::kWhole);
      const Outcome pieces = Run(o, s, Delivery::kQuadwords);
      EXPECT_GT(whole.draws.size(), 10u);
      EXPECT_TRUE(SameState(whole, pieces));
      EXPECT_TRUE(SameDraws(whole, pieces));
    }
  }
}

// A save and a load between any two quadwords change nothing the stream leaves behind. (The
// state block keeps no queued vertices, so a primitive cut by a save is not drawn: the draws are
// not compared.)
TEST_F(DeliveryTest, SavingAndLoadingBetweenAnyTwoQuadwordsChangesNothing)
{
  struct Case
  {
    const OptionSet& options;
    uint32_t seed;
  };
  for (const Case& c : {Case{kOptionSets[1], 11}, Case{kOptionSets[4], 12}})
  {
    SCOPED_TRACE(testing::Message() << c.options.name << ", seed " << c.seed);
    // An upload of every format in pieces first, so that saves fall inside pixels of each.
    GifStream s;
    for (uint32_t psm : gsref::kTransferFormats)
    {
      const size_t bytes = (7 * 5 * static_cast<size_t>(gsref::TransferBits(psm)) + 7) / 8;
      AppendUpload(s, 0x1000, 1, psm, 3, 1, 7, 5, RandomBytes(bytes, c.seed + psm), 2);
    }
    s.Append(GSStreamGenerator(c.seed).Make(250));
    const Outcome pieces = Run(c.options, s, Delivery::kQuadwords);
    const Outcome saved = Run(c.options, s, Delivery::kQuadwordsWithSaveAndLoad);
    EXPECT_TRUE(SameState(pieces, saved));
  }
}

// The one difference the delivery makes, shown on its own: a changed draw is closed by a run of
// skipped triplets only when the run comes whole.
TEST_F(DeliveryTest, ARunOfSkippedVerticesClosesAChangedDrawOnlyWhenWhole)
{
  GifStream s;
  s.Writes({{0x4C, Frame(0, 10, 0)}, {0x40, Scissor(0, 639, 0, 447)}, {0x00, GSPrimType::Triangle},
            {0x05, XyzReg(0, 0, 0)}, {0x05, XyzReg(320, 0, 0)}, {0x05, XyzReg(0, 320, 0)}, {0x4C, Frame(0x20, 10, 0)}});
  s.Tag(2, GifStream::kPacked, {GIFPackedReg::STQ, GIFPackedReg::RGBA, GIFPackedReg::XYZ2});
  for (int i = 0; i < 2; i++)
    s.PackedSTQ(0, 0, 1).PackedRGBA(1, 2, 3, 4).PackedXYZ2(static_cast<uint16_t>(640 + 16 * i), 640, 0, true);
  for (Delivery delivery : {Delivery::kWhole, Delivery::kQuadwords})
  {
    const Outcome o = Run(kOptionSets[0], s, delivery);
    ASSERT_EQ(o.draws.size(), 1u);
    EXPECT_EQ(o.draws[0].vertices.size(), 3 * sizeof(GSDrawVertex));
    // In pieces the triangle waits for the flush that ends every run.
    EXPECT_EQ(o.draws[0].reason,
              delivery == Delivery::kWhole ? GSFlushReason::CONTEXTCHANGE : GSFlushReason::GSREOPEN);
  }
}
