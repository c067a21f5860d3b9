// State blocks come from save files and dumps: these tests load whole, older, short, newer and
// inconsistent blocks.
#include "GSStateFixture.h"
#include "common/LogRecorder.h"

#include "vemux/GS/GSFreezeData.h"
#include "vemux/GS/GSPsm.h"

#include <cstring>

namespace {

// Offsets of the version 9 block that the tests edit.
constexpr size_t kContextsAt = 0x07C;
constexpr size_t kVertexAt = 0x13C;
constexpr size_t kTransferAt = 0x164;    // x, y, w, h
constexpr size_t kTransferRectAt = 0x18C;
constexpr size_t kTransferTotalAt = 0x19C;  // total, start, end
constexpr size_t kMemoryAt = 0x1A9;
constexpr size_t kPathsAt = 0x4001A9;

std::vector<uint8_t> SaveBlock(GSState& gs)
{
  GSFreezeData query{0, nullptr};
  EXPECT_EQ(gs.SerializeState(query, true), 0);
  std::vector<uint8_t> block(static_cast<size_t>(query.size));
  GSFreezeData data{query.size, block.data()};
  EXPECT_EQ(gs.SerializeState(data, false), 0);
  return block;
}

int LoadBlock(GSState& gs, std::vector<uint8_t>& block)
{
  const GSFreezeData data{static_cast<int32_t>(block.size()), block.data()};
  return gs.DeserializeState(&data);
}

template <typename T>
void Poke(std::vector<uint8_t>& block, size_t at, T value)
{
  std::memcpy(block.data() + at, &value, sizeof(value));
}

template <typename T>
T Peek(const std::vector<uint8_t>& block, size_t at)
{
  T value;
  std::memcpy(&value, block.data() + at, sizeof(value));
  return value;
}

// The block of an older version made from a version 9 block: PRMODE and a register after TEX1
// before version 7, 28 more bytes per context before version 5, and only x and y of the
// transfer before version 9. Bytes an older block has and the loader skips are filled with 0xA5.
std::vector<uint8_t> OlderBlock(const std::vector<uint8_t>& v9, uint32_t version)
{
  auto span = [&](size_t from, size_t to) { return std::vector<uint8_t>(v9.begin() + from, v9.begin() + to); };
  std::vector<uint8_t> out(4);
  std::memcpy(out.data(), &version, 4);
  auto append = [&](const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
  const std::vector<uint8_t> skipped8(8, 0xA5), skipped28(28, 0xA5);
  append(span(0x004, 0x00C));
  if (version < 7)
    append(skipped8);
  append(span(0x00C, kContextsAt));
  for (size_t c = 0; c < 2; c++)
  {
    const size_t at = kContextsAt + c * 96;
    append(span(at, at + 24));
    if (version < 7)
      append(skipped8);
    append(span(at + 24, at + 96));
    if (version < 5)
      append(skipped28);
  }
  append(span(kVertexAt, kTransferAt + 8));
  append(span(kMemoryAt, v9.size()));
  return out;
}

// Everything the block restores, kept apart from the state (one local memory exists at a time).
struct StateImage
{
  explicit StateImage(const GSState& gs)
    : general(&gs.env.PRIM.U64, &gs.env.PRIM.U64 + 15)
    , memory(gs.mem.storage, gs.mem.storage + kGSLocalMemorySize)
    , q(gs.q)
  {
    for (const GSDrawContext& c : gs.env.CTXT)
    {
      contexts.insert(contexts.end(), {c.XYOFFSET.U64, c.TEX0.U64, c.TEX1.U64, c.CLAMP.U64, c.MIPTBP1.U64,
                                       c.MIPTBP2.U64, c.SCISSOR.U64, c.ALPHA.U64, c.TEST.U64, c.FBA.U64, c.FRAME.U64,
                                       c.ZBUF.U64});
    }
    std::memcpy(vertex, &gs.vertex, sizeof(vertex));
    const GSTransferState& t = gs.transfer;
    transfer = {t.x,         t.y,          t.w,       t.h,        t.start,    t.end,     t.total,
                t.rect.left, t.rect.top,   t.rect.right, t.rect.bottom, t.is_write, static_cast<int64_t>(t.blit.U64),
                static_cast<int64_t>(t.pos.U64), static_cast<int64_t>(t.reg.U64)};
    // A path without loops left keeps only its tag and register index.
    for (const GSGifPath& p : gs.gif_paths)
      paths.push_back(p.nloop ? std::vector<uint64_t>{p.tag, p.nloop, p.nreg, p.reg, p.run}
                              : std::vector<uint64_t>{p.tag, p.reg});
  }

  bool operator==(const StateImage&) const = default;

  std::vector<uint64_t> general;
  std::vector<uint64_t> contexts;
  std::vector<uint8_t> memory;
  uint8_t vertex[sizeof(GSDrawVertex)];
  std::vector<int64_t> transfer;
  std::vector<std::vector<uint64_t>> paths;
  float q;
};

class SaveStateTest : public GSStateTest
{
protected:
  // Registers of both contexts, a texture upload and the vertex registers.
  void BuildState()
  {
    SetUpDrawing(0x40);
    Write({{0x19, 0x8000ull | 0x7800ull << 32}, {0x41, Scissor(8, 300, 16, 200)}, {0x06, 0x0000000240A00100ull},
           {0x42, 0x44}, {0x47, 0x5001D}, {0x3B, 0x80000080ull}, {0x3D, 0x102030}, {0x1C, 0x1234},
           {0x01, 0x3F80000080402010ull}, {0x02, 0x3F0000003E800000ull}, {0x03, 0x00200010}, {0x0A, 0x55ull << 56},
           {0x00, GSPrimType::Sprite | 0x10}});
    GifStream s;
    AppendUpload(s, 0x100, 2, 0, 0, 0, 64, 32, RandomBytes(64 * 32 * 4, 7));
    Send(s);
  }
};

TEST_F(SaveStateTest, SizeQueryAndRefusedBuffersWriteNothing)
{
  GSFreezeData query{0, nullptr};
  EXPECT_EQ(gs->SerializeState(query, true), 0);
  EXPECT_EQ(query.size, 4194813);

  std::vector<uint8_t> buffer(kGSStateBlockSize, 0x5A);
  GSFreezeData short_buffer{kGSStateBlockSize - 1, buffer.data()};
  EXPECT_EQ(gs->SerializeState(short_buffer, false), -1);
  EXPECT_EQ(buffer, std::vector<uint8_t>(kGSStateBlockSize, 0x5A));
  GSFreezeData no_buffer{kGSStateBlockSize, nullptr};
  EXPECT_EQ(gs->SerializeState(no_buffer, false), -1);
}

TEST_F(SaveStateTest, RoundTripRestoresMemoryRegistersVertexAndPaths)
{
  BuildState();
  // A PACKED tag of three A+D writes cut after its first quadword.
  GifStream cut;
  cut.Tag(3, GifStream::kPacked, {GIFPackedReg::A_D}).AddressData(0x45, 1);
  Send(cut);
  std::vector<uint8_t> block = SaveBlock(*gs);
  const StateImage saved(*gs);
  EXPECT_EQ(Peek<uint32_t>(block, 0), 9u);
  EXPECT_EQ(0, std::memcmp(block.data() + kMemoryAt, gs->mem.storage, kGSLocalMemorySize));

  Restart();
  ASSERT_EQ(LoadBlock(*gs, block), 0);
  EXPECT_EQ(StateImage(*gs), saved);
  // What the registers derive is rebuilt: the scissor of context 2 and its offset pair.
  EXPECT_EQ(gs->env.CTXT[1].scissor.right, 301);
  EXPECT_EQ(gs->env.CTXT[1].xyoffset_pair[1], 0x7800);
  std::vector<uint8_t> again = SaveBlock(*gs);
  EXPECT_EQ(again, block);

  // The cut PACKED tag goes on: its two remaining A+D writes land.
  GifStream rest;
  rest.AddressData(0x46, 1).AddressData(0x49, 1);
  Send(rest);
  EXPECT_EQ(gs->env.DTHE.U64, 1u);
  EXPECT_EQ(gs->env.COLCLAMP.U64, 1u);
  EXPECT_EQ(gs->env.PABE.U64, 1u);
}

TEST_F(SaveStateTest, UploadCutBySaveCompletesAfterLoad)
{
  const std::vector<uint8_t> image = RandomBytes(32 * 32 * 4, 3);
  GifStream whole;
  AppendUpload(whole, 0x200, 1, 0, 0, 0, 32, 32, image);
  Send(whole);
  const std::vector<uint8_t> expected(gs->mem.storage, gs->mem.storage + kGSLocalMemorySize);

  Restart();
  const std::vector<uint8_t> half(image.begin(), image.begin() + image.size() / 2);
  GifStream first;
  first.Writes({{0x50, BitBlt(0, 0, 0, 0x200, 1, 0)}, {0x51, TrxPos(0, 0, 0, 0)}, {0x52, TrxReg(32, 32)}, {0x53, 0}});
  first.Tag(static_cast<uint32_t>(image.size() / 16), GifStream::kImage, {}).Bytes(half);
  Send(first);
  std::vector<uint8_t> block = SaveBlock(*gs);
  EXPECT_EQ(Peek<int32_t>(block, kTransferTotalAt), 4096);
  EXPECT_EQ(Peek<int32_t>(block, kTransferTotalAt + 4), 2048);  // start: the flush wrote the staged half
  EXPECT_EQ(Peek<int32_t>(block, kTransferTotalAt + 8), 2048);

  Restart();
  ASSERT_EQ(LoadBlock(*gs, block), 0);
  GifStream second;
  second.Bytes(std::vector<uint8_t>(image.begin() + image.size() / 2, image.end()));
  Send(second);
  EXPECT_EQ(0, std::memcmp(gs->mem.storage, expected.data(), kGSLocalMemorySize));
}

// A 24-bit upload saved after a quadword that ends inside a pixel: the pixel's first bytes are
// kept with the state, so the data sent after loading complete it.
TEST_F(SaveStateTest, UploadCutInsideAPixelCompletesAfterLoad)
{
  const std::vector<uint8_t> image = RandomBytes(16 * 4 * 3, 19);
  GifStream whole;
  AppendUpload(whole, 0x200, 1, GSPsm::C_24, 0, 0, 16, 4, image);
  Send(whole);
  const std::vector<uint8_t> expected(gs->mem.storage, gs->mem.storage + kGSLocalMemorySize);

  for (size_t cut : {16u, 32u, 48u, 176u})
  {
    SCOPED_TRACE(cut);
    Restart();
    GifStream first, second;
    first.Writes({{0x50, BitBlt(0, 0, 0, 0x200, 1, GSPsm::C_24)}, {0x51, 0}, {0x52, TrxReg(16, 4)}, {0x53, 0}});
    first.Tag(static_cast<uint32_t>(image.size() / 16), GifStream::kImage, {})
      .Bytes(std::vector<uint8_t>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut)));
    second.Bytes(std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(cut), image.end()));
    Send(first);
    std::vector<uint8_t> block = SaveBlock(*gs);
    Restart();
    // Another process loads the block into a staging buffer of its own.
    std::memset(gs->transfer.transfer_staging.get(), 0xCD, kGSTransferStagingSize);
    ASSERT_EQ(LoadBlock(*gs, block), 0);
    Send(second);
    EXPECT_EQ(0, std::memcmp(gs->mem.storage, expected.data(), kGSLocalMemorySize));
  }
}

TEST_F(SaveStateTest, OlderVersionsLoadWithAFreshUploadAtTheStoredPosition)
{
  BuildState();
  Write({{0x50, BitBlt(0, 0, 0, 0x300, 1, 0)}, {0x51, TrxPos(0, 0, 8, 4)}, {0x52, TrxReg(8, 2)}, {0x53, 0}});
  std::vector<uint8_t> v9 = SaveBlock(*gs);
  const StateImage saved(*gs);
  // A position these blocks cannot describe is brought into the area the registers give.
  Poke(v9, kTransferAt, INT32_MIN);
  const std::vector<uint8_t> pixels = RandomBytes(8 * 2 * 4, 9);

  struct Case
  {
    uint32_t version;
    size_t size;
  };
  const Case cases[] = {{8, 4194752}, {6, 4194752 + 24}, {4, 4194752 + 24 + 56}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.version);
    std::vector<uint8_t> block = OlderBlock(v9, c.version);
    ASSERT_EQ(block.size(), c.size);
    Restart();
    ASSERT_EQ(LoadBlock(*gs, block), 0);
    const StateImage loaded(*gs);
    EXPECT_EQ(loaded.general, saved.general);
    EXPECT_EQ(loaded.contexts, saved.contexts);
    EXPECT_EQ(loaded.memory, saved.memory);
    EXPECT_EQ(loaded.paths, saved.paths);
    const GSTransferState& t = gs->transfer;
    EXPECT_EQ(t.x, 8);
    EXPECT_EQ(t.y, 4);
    EXPECT_EQ(t.w, 8);
    EXPECT_EQ(t.h, 2);
    EXPECT_EQ(t.rect.left, 8);
    EXPECT_EQ(t.rect.bottom, 6);
    EXPECT_EQ(t.start + t.end + t.total, 0);
    EXPECT_EQ(t.is_write, 1);

    GifStream s;
    s.Tag(4, GifStream::kImage, {}).Bytes(pixels);
    Send(s);
    const GSFormatInfo& f = g_gs_format_table[0];
    uint32_t first;
    std::memcpy(&first, pixels.data(), 4);
    EXPECT_EQ(f.read_pixel(gs->mem, 8, 4, 0x300, 1), first);
  }
}

TEST_F(SaveStateTest, NewerShortAndInconsistentBlocksAreRefusedWithoutHarm)
{
  BuildState();
  const std::vector<uint8_t> good = SaveBlock(*gs);

  struct Case
  {
    const char* what;
    uint32_t version;
    size_t size;
    int32_t total, start, end;
    bool message;
    int32_t x = 0;  // added to the stored position
  };
  constexpr int32_t kStaging = kGSTransferStagingSize;
  const Case cases[] = {
    {"version 10", 10, 0x4001FD, 0, 0, 0, true},
    {"version 0xFFFFFFFF", 0xFFFFFFFF, 0x4001FD, 0, 0, 0, true},
    {"one byte short", 9, 0x4001FC, 0, 0, 0, false},
    {"version 4 block of the version 8 size", 4, 0x4001C0, 0, 0, 0, false},
    {"three bytes", 9, 3, 0, 0, 0, false},
    {"start after end", 9, 0x4001FD, 64, 32, 16, false},
    {"end after total", 9, 0x4001FD, 64, 0, 65, false},
    {"negative start", 9, 0x4001FD, 64, -1, 16, false},
    {"end past the staging buffer", 9, 0x4001FD, kStaging + 64, 0, kStaging + 16, false},
    {"position left of the area", 9, 0x4001FD, 0, 0, 0, false, -1},
    {"position far right of the area", 9, 0x4001FD, 0, 0, 0, false, 0x40000000},
  };

  // A sprite is queued, so a load that went ahead would draw it.
  Write({{0x00, GSPrimType::Sprite}, {0x05, XyzReg(0x100, 0x100, 1)}, {0x05, XyzReg(0x200, 0x200, 1)}});
  ASSERT_EQ(gs->index_queue->count, 2u);
  const StateImage before(*gs);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> block = good;
    block.resize(c.size);
    if (c.size >= 4)
      Poke(block, 0, c.version);
    if (c.size > kTransferTotalAt + 12)
    {
      Poke(block, kTransferAt, Peek<int32_t>(good, kTransferAt) + c.x);
      Poke(block, kTransferTotalAt, c.total);
      Poke(block, kTransferTotalAt + 4, c.start);
      Poke(block, kTransferTotalAt + 8, c.end);
    }
    LogRecorder log;
    EXPECT_EQ(LoadBlock(*gs, block), -1);
    EXPECT_EQ(log.Text().find("GS: Savestate version is incompatible.  Load aborted.") != std::string::npos, c.message);
    EXPECT_TRUE(StateImage(*gs) == before);
    EXPECT_EQ(gs->index_queue->count, 2u);
    EXPECT_TRUE(gs->draws.empty());
  }
  EXPECT_EQ(gs->DeserializeState(nullptr), -1);
}

TEST_F(SaveStateTest, TotalBeyondTheStagingBufferIsCutToIt)
{
  std::vector<uint8_t> block = SaveBlock(*gs);
  Poke(block, kTransferTotalAt, kGSTransferStagingSize + 100);
  Poke(block, kTransferTotalAt + 4, 16);
  Poke(block, kTransferTotalAt + 8, 16);
  ASSERT_EQ(LoadBlock(*gs, block), 0);
  EXPECT_EQ(gs->transfer.total, kGSTransferStagingSize);
  EXPECT_EQ(gs->transfer.end, 16);
}

// The size and area of a restored transfer are those its register copies give, whatever the
// block says of them: an upload goes on where those registers put it.
TEST_F(SaveStateTest, TransferSizeAndAreaComeFromTheRegisterCopies)
{
  const std::vector<uint8_t> image = RandomBytes(32 * 8 * 4, 16);
  for (GSRendererType renderer : {GSRendererType::Software, GSRendererType::Vulkan})
  {
    SCOPED_TRACE(static_cast<int>(renderer));
    g_gs_renderer_type = renderer;
    Rebuild();
    GifStream whole;
    AppendUpload(whole, 0x200, 1, 0, 16, 4, 32, 8, image);
    Send(whole);
    const std::vector<uint8_t> expected(gs->mem.storage, gs->mem.storage + kGSLocalMemorySize);

    Restart();
    Write({{0x50, BitBlt(0, 0, 0, 0x200, 1, 0)}, {0x51, TrxPos(0, 0, 16, 4)}, {0x52, TrxReg(32, 8)}, {0x53, 0}});
    std::vector<uint8_t> block = SaveBlock(*gs);
    Poke(block, kTransferAt + 8, INT32_MAX);
    Poke(block, kTransferAt + 12, INT32_MAX);
    Poke(block, kTransferRectAt, GSRect{0, INT32_MIN, INT32_MAX, INT32_MAX});
    Restart();
    ASSERT_EQ(LoadBlock(*gs, block), 0);
    const GSTransferState& t = gs->transfer;
    EXPECT_EQ(t.w, 32);
    EXPECT_EQ(t.h, 8);
    EXPECT_EQ(t.rect.left, 16);
    EXPECT_EQ(t.rect.top, 4);
    EXPECT_EQ(t.rect.right, 48);
    EXPECT_EQ(t.rect.bottom, 12);

    // Half the image, a flush of what is staged, then the rest.
    GifStream first, second;
    first.Tag(32, GifStream::kImage, {}).Bytes(std::vector<uint8_t>(image.begin(), image.begin() + 512));
    second.Tag(32, GifStream::kImage, {}).Bytes(std::vector<uint8_t>(image.begin() + 512, image.end()));
    Send(first);
    gs->FlushPendingWrite();
    Send(second);
    EXPECT_EQ(0, std::memcmp(gs->mem.storage, expected.data(), kGSLocalMemorySize));
  }
}

// A path goes on at the register it stored, inside a loop as well: a stored index at or past the
// register count starts the loop again.
TEST_F(SaveStateTest, PathsGoOnAtTheStoredRegister)
{
  std::vector<uint8_t> block = SaveBlock(*gs);
  constexpr uint64_t kRegList = uint64_t{1} << 58;
  constexpr uint64_t kTriplets = 0x412412412;  // STQ, RGBA, XYZF2 three times
  struct Case
  {
    const char* what;
    uint64_t flg;
    uint32_t nloop, nreg;
    uint64_t regs;
    uint32_t stored_index;
    uint32_t loops, registers, index;
  };
  const Case cases[] = {
    {"no loop left: the stored index stays", kRegList, 0, 3, 0x0123456789ABCDEF, 2, 0, 0, 2},
    {"NREG 0 means 16 registers", kRegList, 5, 0, 0x0123456789ABCDEF, 7, 5, 16, 7},
    {"inside a loop", kRegList, 4, 2, 0x0123456789ABCDEF, 1, 4, 2, 1},
    {"an index past the registers starts the loop again", kRegList, 4, 2, 0x0123456789ABCDEF, 2, 4, 2, 0},
    {"repeated triplets walk as loops of three", 0, 2, 9, kTriplets, 5, 5, 3, 2},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const size_t at = kPathsAt + 20 * 2;
    Poke(block, at, c.nloop | c.flg | uint64_t{c.nreg} << 60);
    Poke(block, at + 8, c.regs);
    Poke(block, at + 16, c.stored_index);
    ASSERT_EQ(LoadBlock(*gs, block), 0);
    const GSGifPath& p = gs->gif_paths[2];
    EXPECT_EQ(p.nloop, c.loops);
    EXPECT_EQ(p.reg, c.index);
    if (c.nloop)
    {
      EXPECT_EQ(p.nreg, c.registers);
      EXPECT_EQ(p.regs[0], c.regs & 0xF);
      EXPECT_EQ(p.regs[1], (c.regs >> 4) & 0xF);
    }
  }
}

// A PACKED loop cut after its first register and saved: after loading, the rest of the loop
// reaches its own registers and the quadword after the loop is read as a tag.
TEST_F(SaveStateTest, ALoopCutBySaveGoesOnAfterLoad)
{
  GifStream first, rest;
  first.Tag(1, GifStream::kPacked, {GIFPackedReg::FOG, GIFPackedReg::UV, GIFPackedReg::RGBA});
  first.Qword(0, 0x5Aull << 36);
  rest.Qword(0x123 | 0x234ull << 32, 0).PackedRGBA(1, 2, 3, 4).Writes({{0x45, 1}});
  Send(first);
  std::vector<uint8_t> block = SaveBlock(*gs);
  Restart();
  ASSERT_EQ(LoadBlock(*gs, block), 0);
  Send(rest);
  EXPECT_EQ(gs->vertex.FOG, 0x5Au);
  EXPECT_EQ(gs->vertex.U, 0x123);
  EXPECT_EQ(gs->vertex.V, 0x234);
  EXPECT_EQ(gs->vertex.R, 1);
  EXPECT_EQ(gs->vertex.A, 4);
  EXPECT_EQ(gs->env.DTHE.U64, 1u);
}

} // namespace
