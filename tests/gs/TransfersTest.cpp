// Image transfers driven by GIF packets (outside input) and by the bridge's read calls.
#include "GSReference.h"
#include "GSStateFixture.h"

#include "vemux/GS/GSPsm.h"

#include <cstring>
#include <random>

namespace {

class Transfers : public GSStateTest
{
protected:
  void Upload(const gsref::Transfer& t, const std::vector<uint8_t>& data, uint32_t chunk = 0x7FFF)
  {
    GifStream s;
    AppendUpload(s, t.bp, t.bw, t.psm, t.x, t.y, t.w, t.h, data, chunk);
    Send(s);
  }

  std::vector<uint8_t> Download(const gsref::Transfer& t, size_t bytes)
  {
    Write({{0x50, BitBlt(t.bp, t.bw, t.psm, 0, 0, 0)}, {0x51, TrxPos(t.x, t.y, 0, 0)}, {0x52, TrxReg(t.w, t.h)},
           {0x53, 1}});
    std::vector<uint8_t> out((bytes + 15) & ~size_t{15});
    const int qwords = static_cast<int>(out.size() / 16);
    gs->BeginFifoRead(qwords);
    gs->ReadFifo(out.data(), qwords);
    out.resize(bytes);
    return out;
  }

  testing::AssertionResult MemoryIs(const gsref::Memory& ref)
  {
    for (size_t i = 0; i < kGSLocalMemorySize; i++)
    {
      if (gs->mem.storage[i] != ref.bytes[i])
        return testing::AssertionFailure() << "first difference at byte " << i;
    }
    return testing::AssertionSuccess();
  }
};

size_t Bytes(const gsref::Transfer& t)
{
  return (size_t{t.w} * t.h * gsref::TransferBits(t.psm) + 7) / 8;
}

} // namespace

TEST_F(Transfers, UploadsLandAsTheReferenceSaysAndReadBack)
{
  const gsref::Transfer cases[] = {
    {GSPsm::C_32, 0x100, 2, 5, 3, 70, 20},  {GSPsm::C_24, 0x40, 1, 0, 0, 24, 9},
    {GSPsm::C_16, 0x200, 3, 17, 1, 40, 33}, {GSPsm::C_16S, 0x80, 2, 0, 60, 64, 8},
    {GSPsm::P_8, 0x300, 2, 7, 9, 50, 30},   {GSPsm::P_4, 0x380, 4, 32, 0, 64, 40},
    {GSPsm::Z_32, 0x1000, 2, 0, 0, 64, 32}, {GSPsm::P_4HH, 0x20, 1, 1, 1, 10, 10},
  };
  for (const gsref::Transfer& t : cases)
  {
    for (uint32_t chunk : {0x7FFFu, 7u})
    {
      SCOPED_TRACE(testing::Message() << "psm " << t.psm << " chunk " << chunk);
      Restart();
      const std::vector<uint8_t> data = RandomBytes(Bytes(t), t.psm + chunk);
      Upload(t, data, chunk);
      gsref::Memory ref;
      gsref::WriteTransfer(ref, t, data.data(), data.size());
      EXPECT_TRUE(MemoryIs(ref));
      EXPECT_EQ(gs->env.TRXDIR.XDIR, 3u);
      EXPECT_EQ(Download(t, data.size()), data);
      EXPECT_EQ(gs->env.TRXDIR.XDIR, 3u);
    }
  }
}

TEST_F(Transfers, WholeImagesAreWrittenAtOnceAndStagedOnesAsFlushesCome)
{
  const gsref::Transfer t = {GSPsm::C_32, 0, 1, 0, 0, 64, 64};
  const std::vector<uint8_t> data = RandomBytes(16384, 5);
  Upload(t, data);
  EXPECT_EQ(gs->transfer.start, 16384);
  EXPECT_EQ(gs->transfer.end, 16384);
  EXPECT_EQ(gs->transfer.total, 16384);
  EXPECT_EQ(gs->env.TRXDIR.XDIR, 3u);
  ASSERT_EQ(gs->draw_transfers.size(), 1u);
  EXPECT_EQ(gs->draw_transfers[0].kind, kGSTransferHostToLocal);

  // In four packets: nothing reaches memory until a flush, which writes the 32 rows received.
  Restart();
  GifStream s;
  AppendUpload(s, 0, 1, GSPsm::C_32, 0, 0, 64, 64, data, 256);
  const uint32_t head = 5 + 1;  // register writes, then the first IMAGE tag
  gs->TransferPackets(s.data(), head + 256 + 1 + 256);
  EXPECT_EQ(gs->transfer.start, 0);
  EXPECT_EQ(gs->transfer.end, 8192);
  gs->FlushPending(GSFlushReason::CONTEXTCHANGE);
  gsref::Memory ref;
  gsref::WriteTransfer(ref, t, data.data(), 8192);
  EXPECT_TRUE(MemoryIs(ref));
  EXPECT_EQ(gs->transfer.start, 8192);
  EXPECT_EQ(gs->transfer.y, 32);
  gs->TransferPackets(s.data() + 16 * (head + 513), s.qwords() - head - 513);
  gsref::WriteTransfer(ref, t, data.data(), data.size());
  EXPECT_TRUE(MemoryIs(ref));
  EXPECT_EQ(gs->env.TRXDIR.XDIR, 3u);
}

// Staged data written out part-way reach memory as whole pixels; the bytes of a pixel cut by the
// end of a quadword wait for the rest of it.
TEST_F(Transfers, FlushesPartWayWriteWholePixelsOnly)
{
  const gsref::Transfer cases[] = {
    {GSPsm::C_24, 0x40, 1, 0, 0, 16, 4},
    {GSPsm::Z_24, 0x80, 1, 3, 1, 13, 5},
    {GSPsm::C_32, 0x40, 1, 2, 0, 9, 3},
    {GSPsm::P_4HL, 0x40, 1, 1, 0, 7, 5},
  };
  for (const gsref::Transfer& t : cases)
  {
    SCOPED_TRACE(t.psm);
    Restart();
    const std::vector<uint8_t> data = RandomBytes(Bytes(t), 18);
    GifStream s;
    AppendUpload(s, t.bp, t.bw, t.psm, t.x, t.y, t.w, t.h, data, 1);
    // The register writes, then each IMAGE tag and its quadword, written out at once.
    gs->TransferPackets(s.data(), 5);
    for (uint32_t q = 5; q < s.qwords(); q += 2)
    {
      gs->TransferPackets(s.data() + 16 * q, 2);
      gs->FlushPendingWrite();
    }
    gsref::Memory ref;
    gsref::WriteTransfer(ref, t, data.data(), data.size());
    EXPECT_TRUE(MemoryIs(ref));
    EXPECT_EQ(gs->env.TRXDIR.XDIR, 3u);
  }
}

TEST_F(Transfers, HardwareRenderersHearOnlyOfTheRowsWritten)
{
  g_gs_renderer_type = GSRendererType::Vulkan;
  Rebuild();
  GifStream s;
  AppendUpload(s, 0, 1, GSPsm::C_32, 0, 0, 64, 64, RandomBytes(16384, 6), 256);
  gs->TransferPackets(s.data(), 6 + 256 + 1 + 256);
  gs->notices.clear();
  gs->FlushPendingWrite();
  ASSERT_EQ(gs->notices.size(), 1u);
  EXPECT_TRUE(gs->notices[0].write);
  EXPECT_EQ(gs->notices[0].rect.bottom, 32);
  EXPECT_EQ(gs->notices[0].rect.right, 64);
}

TEST_F(Transfers, SizesSurplusAndTheTransferList)
{
  // A 4-bit transfer of 3 x 1 pixels takes two bytes; the rest of the quadword is dropped.
  Upload({GSPsm::P_4, 0, 1, 0, 0, 3, 1}, {0x21, 0x43, 0x65, 0x87});
  EXPECT_EQ(gs->transfer.total, 2);
  EXPECT_EQ(gs->mem.storage[2], 0);

  // The largest rectangle is cut to the staging size.
  Write({{0x50, BitBlt(0, 0, 0, 0, 1, 0)}, {0x51, 0}, {0x52, TrxReg(4095, 4095)}, {0x53, 0}});
  GifStream s;
  s.Tag(1, GifStream::kImage, {}).Qword(1, 2);
  Send(s);
  EXPECT_EQ(gs->transfer.total, 0x400000);

  // Data after a complete transfer end it and are ignored.
  Restart();
  Upload({GSPsm::C_32, 0, 1, 0, 0, 2, 2}, RandomBytes(16, 7));
  GifStream more;
  more.Tag(1, GifStream::kImage, {}).Qword(~0ull, ~0ull);
  Send(more);
  EXPECT_EQ(gs->env.TRXDIR.XDIR, 3u);

  // Two uploads to one buffer make one entry covering both.
  Restart();
  Upload({GSPsm::C_32, 0x40, 1, 0, 0, 8, 8}, RandomBytes(256, 8));
  Upload({GSPsm::C_32, 0x40, 1, 16, 4, 8, 8}, RandomBytes(256, 9));
  ASSERT_EQ(gs->draw_transfers.size(), 1u);
  const GSRect r = gs->draw_transfers[0].rect;
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 24);
  EXPECT_EQ(r.bottom, 12);
}

TEST_F(Transfers, HwregWritesUploadData)
{
  Write({{0x50, BitBlt(0, 0, 0, 0, 1, 0)}, {0x51, 0}, {0x52, TrxReg(2, 1)}, {0x53, 0}, {0x54, 0x1122334455667788}});
  gsref::Memory ref;
  const uint64_t v = 0x1122334455667788;
  gsref::WriteTransfer(ref, {GSPsm::C_32, 0, 1, 0, 0, 2, 1}, reinterpret_cast<const uint8_t*>(&v), 8);
  EXPECT_TRUE(MemoryIs(ref));
}

TEST_F(Transfers, LocalMovesCopyOverlapsInASafeOrder)
{
  struct Case
  {
    const char* name;
    uint32_t spsm, sbp, sbw, dpsm, dbp, dbw;
    uint32_t sx, sy, dx, dy, w, h, dir;
    bool in_order;  // the copy reads what it has written already (the hardware order smears)
  };
  const Case cases[] = {
    {"right by one inside a page", GSPsm::C_32, 0, 1, GSPsm::C_32, 0, 1, 0, 0, 1, 0, 16, 4, 0, false},
    {"left with DIRX set", GSPsm::C_32, 0, 1, GSPsm::C_32, 0, 1, 8, 0, 0, 0, 16, 1, 2, false},
    {"down by one inside a page", GSPsm::C_32, 0, 1, GSPsm::C_32, 0, 1, 0, 0, 0, 1, 8, 8, 0, false},
    {"up with DIRY set", GSPsm::C_16, 0, 1, GSPsm::C_16, 0, 1, 0, 5, 2, 0, 10, 10, 1, false},
    {"right beyond the page", GSPsm::C_32, 0, 2, GSPsm::C_32, 0, 2, 0, 0, 70, 0, 100, 1, 0, true},
    {"no overlap with DIRX", GSPsm::C_32, 0, 1, GSPsm::C_32, 0, 1, 0, 0, 8, 0, 8, 1, 2, false},
    {"32 to 24 keeps the top byte", GSPsm::C_32, 0, 1, GSPsm::C_24, 0x100, 1, 0, 0, 3, 2, 20, 20, 0, false},
    {"32 to 16 takes the low half", GSPsm::C_32, 0, 1, GSPsm::C_16, 0x200, 1, 0, 0, 0, 0, 16, 16, 0, false},
    {"4-bit keeps the other nibble", GSPsm::P_4, 0, 2, GSPsm::P_4, 0x200, 2, 1, 0, 4, 3, 33, 7, 0, false},
    {"8-bit", GSPsm::P_8, 0, 2, GSPsm::P_8, 0, 2, 2, 2, 3, 2, 30, 30, 0, false},
  };
  const std::vector<uint8_t> pattern = RandomBytes(kGSLocalMemorySize, 10);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    std::memcpy(gs->mem.storage, pattern.data(), pattern.size());
    Write({{0x50, BitBlt(c.sbp, c.sbw, c.spsm, c.dbp, c.dbw, c.dpsm)}, {0x51, TrxPos(c.sx, c.sy, c.dx, c.dy, c.dir)},
           {0x52, TrxReg(c.w, c.h)}, {0x53, 2}});

    // From the rule: every pixel takes the value the source had before the move, or, where the
    // order reads back its own writes, the value at the time it is read (rows top down, left to
    // right).
    const gsref::Memory before(pattern.data());
    gsref::Memory ref(pattern.data());
    for (uint32_t y = 0; y < c.h; y++)
    {
      for (uint32_t x = 0; x < c.w; x++)
      {
        const gsref::Memory& from = c.in_order ? ref : before;
        const uint32_t v = from.ReadPixel(c.spsm, c.sx + x, c.sy + y, c.sbp, c.sbw);
        ref.WritePixel(c.dpsm, c.dx + x, c.dy + y, c.dbp, c.dbw, v);
      }
    }
    EXPECT_TRUE(MemoryIs(ref));
    EXPECT_EQ(gs->env.TRXDIR.XDIR, 3u);
    ASSERT_EQ(gs->draw_transfers.size(), 1u);
    EXPECT_EQ(gs->draw_transfers[0].kind, kGSTransferLocalToLocal);
  }
}

TEST_F(Transfers, TransfersOverWhatAQueuedDrawUsesDrawItFirst)
{
  // The queued draw: frame at block 0, depth at block 0x1000 (tested, written), texture at 0x2000.
  struct Case
  {
    const char* name;
    uint32_t xdir;
    uint32_t sbp, dbp;
    uint32_t reason;  // 0: the draw stays queued
  };
  const Case cases[] = {
    {"upload into the frame", 0, 0, 0, GSFlushReason::UPLOADDIRTYFRAME},
    {"upload into the texture", 0, 0, 0x2000, GSFlushReason::UPLOADDIRTYTEX},
    {"upload into the depth buffer", 0, 0, 0x1000, GSFlushReason::UPLOADDIRTYZBUF},
    {"upload elsewhere", 0, 0, 0x3000, 0},
    {"move into the frame", 2, 0x3000, 0, GSFlushReason::LOCALTOLOCALMOVE},
    {"move out of the depth buffer", 2, 0x1000, 0x3000, GSFlushReason::LOCALTOLOCALMOVE},
    {"move into the texture", 2, 0x3000, 0x2000, GSFlushReason::UPLOADDIRTYTEX},
    {"download of the frame", 1, 0, 0x3000, GSFlushReason::DOWNLOADFIFO},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    Write({{0x4E, 0x1000 / 32}, {0x47, 0x50000}, {0x06, 0x2000 | 1ull << 14 | 6ull << 26 | 6ull << 30},
           {0x00, GSPrimType::Sprite | 0x10 | 0x100}, {0x05, XyzReg(0, 0, 0)}, {0x05, XyzReg(32 * 16, 32 * 16, 0)}});
    ASSERT_EQ(gs->index_queue->count, 2u);
    Write({{0x50, BitBlt(c.sbp, 10, 0, c.dbp, 10, 0)}, {0x51, 0}, {0x52, TrxReg(16, 16)}, {0x53, c.xdir}});
    if (c.xdir == 0)
    {
      GifStream s;
      s.Tag(64, GifStream::kImage, {}).Bytes(RandomBytes(1024, 11));
      Send(s);
    }
    if (c.xdir == 1)
    {
      std::vector<uint8_t> out(1024);
      gs->BeginFifoRead(64);
      gs->ReadFifo(out.data(), 64);
    }
    if (c.reason == 0)
    {
      EXPECT_TRUE(gs->draws.empty());
      continue;
    }
    ASSERT_EQ(gs->draws.size(), 1u);
    EXPECT_EQ(gs->draws[0].reason, c.reason);
  }
}

// A read goes by the registers its transfer started with: later register writes or an upload in
// progress change nothing of what it hands out, and only a download hands out anything.
TEST_F(Transfers, FifoReadsFollowTheirOwnTransferOnly)
{
  const std::vector<uint8_t> pattern = RandomBytes(kGSLocalMemorySize, 14);
  const gsref::Memory ref(pattern.data());
  const gsref::Transfer source = {GSPsm::C_32, 0x100, 2, 100, 0, 8, 8};
  const std::vector<uint8_t> expected = gsref::ReadTransfer(ref, source, 256);
  struct Case
  {
    const char* name;
    std::vector<std::pair<uint8_t, uint64_t>> after_start;
  };
  const Case cases[] = {
    {"nothing changed", {}},
    {"position moved to the origin", {{0x51, 0}}},
    {"size and format changed", {{0x52, TrxReg(64, 64)}, {0x50, BitBlt(0x100, 2, GSPsm::C_16, 0, 0, 0)}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    std::memcpy(gs->mem.storage, pattern.data(), pattern.size());
    Write({{0x50, BitBlt(0x100, 2, GSPsm::C_32, 0, 0, 0)}, {0x51, TrxPos(100, 0, 0, 0)}, {0x52, TrxReg(8, 8)},
           {0x53, 1}});
    Write(c.after_start);
    // Room on both sides of what the read may write.
    std::vector<uint8_t> out(3 * 256, 0xA5);
    gs->BeginFifoRead(16);
    gs->ReadFifo(out.data() + 256, 12);
    gs->ReadFifo(out.data() + 256 + 192, 8);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 256, out.begin() + 512), expected);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 256), std::vector<uint8_t>(256, 0xA5));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 512, out.end()), std::vector<uint8_t>(256, 0xA5));
    EXPECT_EQ(gs->env.TRXDIR.XDIR, 3u);
  }

  // A read asked for while an upload waits for its data reads nothing, and the upload goes on.
  Restart();
  const gsref::Transfer upload = {GSPsm::C_32, 0x200, 4, 200, 0, 16, 4};
  const std::vector<uint8_t> data = RandomBytes(256, 15);
  Write({{0x50, BitBlt(0, 0, 0, upload.bp, upload.bw, upload.psm)}, {0x51, TrxPos(0, 0, upload.x, upload.y)},
         {0x52, TrxReg(upload.w, upload.h)}, {0x53, 0}});
  std::vector<uint8_t> out(256, 0xA5);
  gs->BeginFifoRead(16);
  gs->ReadFifo(out.data(), 16);
  EXPECT_EQ(out, std::vector<uint8_t>(256, 0xA5));
  EXPECT_EQ(gs->transfer.total, 0);
  GifStream s;
  s.Tag(8, GifStream::kImage, {}).Bytes(std::vector<uint8_t>(data.begin(), data.begin() + 128));
  s.Tag(8, GifStream::kImage, {}).Bytes(std::vector<uint8_t>(data.begin() + 128, data.end()));
  Send(s);
  gsref::Memory written;
  gsref::WriteTransfer(written, upload, data.data(), data.size());
  EXPECT_TRUE(MemoryIs(written));
  EXPECT_EQ(gs->env.TRXDIR.XDIR, 3u);
}

// BITBLTBUF written after TRXDIR names the next transfer: the data of the one under way keep the
// buffer, format and area it started with, whether written at once or staged, and the draws
// that use that area are drawn first.
TEST_F(Transfers, UploadsKeepTheBufferTheyStartedWith)
{
  const gsref::Transfer t = {GSPsm::C_32, 0, 1, 8, 0, 16, 4};
  const std::vector<uint8_t> data = RandomBytes(256, 17);
  gsref::Memory ref;
  gsref::WriteTransfer(ref, t, data.data(), data.size());
  for (uint32_t pieces : {1u, 2u})
  {
    SCOPED_TRACE(pieces);
    Restart();
    SetUpDrawing();
    Write({{0x00, GSPrimType::Sprite}, {0x05, XyzReg(0, 0, 0)}, {0x05, XyzReg(32 * 16, 32 * 16, 0)}});
    Write({{0x50, BitBlt(0, 0, 0, t.bp, t.bw, t.psm)}, {0x51, TrxPos(0, 0, t.x, t.y)}, {0x52, TrxReg(t.w, t.h)},
           {0x53, 0}, {0x50, BitBlt(0, 0, 0, 0x3000, 2, GSPsm::C_16)}});
    gs->notices.clear();
    const size_t piece = data.size() / pieces;
    for (size_t at = 0; at < data.size(); at += piece)
    {
      GifStream s;
      s.Tag(static_cast<uint32_t>(piece / 16), GifStream::kImage, {})
        .Bytes(std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at),
                                    data.begin() + static_cast<std::ptrdiff_t>(at + piece)));
      Send(s);
    }
    EXPECT_TRUE(MemoryIs(ref));
    ASSERT_EQ(gs->draws.size(), 1u);
    EXPECT_EQ(gs->draws[0].reason, GSFlushReason::UPLOADDIRTYFRAME);
    ASSERT_FALSE(gs->notices.empty());
    for (const RecordingRenderer::Notice& n : gs->notices)
      EXPECT_EQ(GIFRegBITBLTBUF{.U64 = n.blit}.DBP, 0u);
  }
}

// An upload over x 2040..2104 of a buffer wider than 2048 pixels writes its last 56 columns at
// x 0..56: a queued draw texturing from there is drawn first, and a palette there is reloaded.
TEST_F(Transfers, UploadsPastX2048ReachTheWrappedPages)
{
  const uint64_t tex0 = 0x100 | 40ull << 14 | uint64_t{GSPsm::C_32} << 20 | 4ull << 26 | 4ull << 30;
  SetUpDrawing();
  Write({{0x06, tex0}, {0x00, GSPrimType::Sprite | 0x10 | 0x100}, {0x05, XyzReg(0, 0, 0)},
         {0x05, XyzReg(32 * 16, 32 * 16, 0)}});
  ASSERT_EQ(gs->index_queue->count, 2u);
  // The palette of an 8-bit texture at block 0x104, in page 0 of that buffer.
  GIFRegTEX0 palette{};
  palette.PSM = GSPsm::P_8;
  palette.CBP = 0x104;
  palette.CLD = 1;
  gs->mem.clut.SetLastLoadTex0(palette);
  GifStream s;
  AppendUpload(s, 0x100, 40, GSPsm::C_32, 2040, 0, 64, 8, RandomBytes(64 * 8 * 4, 19));
  Send(s);
  ASSERT_EQ(gs->draws.size(), 1u);
  EXPECT_EQ(gs->draws[0].reason, GSFlushReason::UPLOADDIRTYTEX);
  EXPECT_EQ(gs->mem.clut.DirtyFlags() & 1, 1);
}

TEST_F(Transfers, CheckedReadsServeExactlyThePendingDownload)
{
  const gsref::Transfer t = {GSPsm::C_32, 0, 1, 4, 4, 4, 4};
  const std::vector<uint8_t> data = RandomBytes(64, 12);
  Upload(t, data);
  const uint64_t blit = BitBlt(0, 1, 0, 0, 0, 0), pos = TrxPos(4, 4, 0, 0), reg = TrxReg(4, 4);
  Write({{0x50, blit}, {0x51, pos}, {0x52, reg}, {0x53, 1}});

  uint8_t out[64] = {};
  EXPECT_FALSE(gs->ReadLocalTransferChecked(out, 40, blit, pos, reg));  // neither whole quadwords nor the rest
  EXPECT_FALSE(gs->ReadLocalTransferChecked(out, 48, blit, TrxPos(5, 4, 0, 0), reg));
  EXPECT_FALSE(gs->ReadLocalTransferChecked(nullptr, 48, blit, pos, reg));
  EXPECT_TRUE(gs->ReadLocalTransferChecked(out, 48, blit, pos, reg));
  EXPECT_EQ(gs->env.TRXDIR.XDIR, 1u);
  EXPECT_TRUE(gs->ReadLocalTransferChecked(out + 48, 16, blit, pos, reg));
  EXPECT_EQ(gs->env.TRXDIR.XDIR, 3u);
  EXPECT_EQ(0, std::memcmp(out, data.data(), 64));
  EXPECT_FALSE(gs->ReadLocalTransferChecked(out, 16, blit, pos, reg));

  // A direct read leaves the transfer state alone.
  uint8_t direct[64] = {};
  gs->ReadLocalMemoryNow(direct, 4, blit, pos, reg);
  EXPECT_EQ(0, std::memcmp(direct, data.data(), 64));
  EXPECT_EQ(gs->transfer.end, 64);
}

TEST_F(Transfers, RestoredTransferStateStaysInsideTheStagingBuffer)
{
  struct Case
  {
    int32_t start, end, total;
    int32_t clamped_start, clamped_end, clamped_total;
    bool valid;
  };
  const Case cases[] = {
    {0, 100, 200, 0, 100, 200, true},
    {-5, 0x500000, 0x7FFFFFFF, 0, 0x400000, 0x400000, false},
    {300, 200, 100, 100, 100, 100, false},
    {10, -1, 50, 0, 0, 50, false},
    {0, 0, -1, 0, 0, 0, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.total);
    Restart();
    Write({{0x50, BitBlt(0, 0, 0, 0, 1, 0)}, {0x51, 0}, {0x52, TrxReg(64, 64)}, {0x53, 0}});
    GSTransferState& t = gs->transfer;
    t.start = c.start;
    t.end = c.end;
    t.total = c.total;
    EXPECT_EQ(t.ClampRestored(), c.valid);
    EXPECT_EQ(t.start, c.clamped_start);
    EXPECT_EQ(t.end, c.clamped_end);
    EXPECT_EQ(t.total, c.clamped_total);
    // Whatever was restored, writing out and receiving more data stay inside the buffer.
    gs->FlushPendingWrite();
    GifStream s;
    s.Tag(4, GifStream::kImage, {}).Bytes(RandomBytes(64, 13));
    Send(s);
  }
}
