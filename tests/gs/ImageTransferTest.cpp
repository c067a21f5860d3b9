#include "GSTestLevels.h"
#include "GSTransferFixture.h"

#include "vemux/GS/GSPsm.h"

#include <cstring>

namespace {

using namespace GSPsm;

struct Shape
{
  const char* what;
  uint32_t x, y, w, h, bp, bw;
};

// Rectangles that take every path of the writers and readers.
constexpr Shape kShapes[] = {
  {"block aligned", 0, 0, 64, 32, 0, 2},
  {"unaligned edges and rows", 3, 5, 37, 19, 0x40, 3},
  {"aligned 8 x 8 groups inside a page", 16, 16, 128, 48, 0x200, 4},
  {"narrower than a block", 5, 1, 6, 9, 0x123, 1},
  {"odd width at the end of memory", 0, 0, 33, 7, 0x3FE0, 2},
  {"past x = 2048", 2040, 2, 64, 10, 0x100, 40},
  {"aligned past x = 2048", 1984, 16, 128, 32, 0x800, 34},
  {"tall, starting mid-page", 32, 100, 32, 70, 0x20, 2},
};

class ImageTransfers : public GSTransferFixture
{
protected:
  void Write(const gsref::Transfer& t, const uint8_t* data, size_t len, size_t chunk)
  {
    int tx = t.x, ty = t.y;
    const GIFRegBITBLTBUF blit = Blit(t);
    const GIFRegTRXPOS pos = Pos(t);
    const GIFRegTRXREG reg = Reg(t);
    for (size_t done = 0; done < len; done += chunk)
    {
      const size_t n = std::min(chunk, len - done);
      g_gs_format_table[t.psm].write_image(mem, tx, ty, data + done, static_cast<int>(n), blit, pos, reg);
    }
    EXPECT_EQ(tx, static_cast<int>(t.x));
    EXPECT_EQ(ty, static_cast<int>(t.y + t.h));
  }

  std::vector<uint8_t> Read(const gsref::Transfer& t, size_t len, size_t chunk)
  {
    std::vector<uint8_t> out(len, 0);
    int tx = t.x, ty = t.y;
    for (size_t done = 0; done < len; done += chunk)
    {
      const size_t n = std::min(chunk, len - done);
      g_gs_read_image(mem, tx, ty, out.data() + done, static_cast<int>(n), Blit(t), Pos(t), Reg(t));
    }
    return out;
  }
};

// Chunks that end on a quadword and on a whole pixel.
size_t QuadwordChunk(uint32_t psm)
{
  return gsref::TransferBits(psm) == 24 ? 48 : 16;
}

} // namespace

// Every level writes exactly what the plain model writes, whether the data comes in one call or
// in chunks of one quadword, and reads back exactly what the model reads.
TEST_F(ImageTransfers, EveryFormatAndLevelMatchesThePlainModel)
{
  for (const GSTestLevel& level : RunnableTestLevels())
  {
    level.install_format_functions();
    for (uint32_t psm : gsref::kTransferFormats)
    {
      for (const Shape& s : kShapes)
      {
        SCOPED_TRACE(testing::Message() << level.name << " psm 0x" << std::hex << psm << " " << s.what);
        const gsref::Transfer t = {psm, s.bp, s.bw, s.x, s.y, s.w, s.h};
        const size_t len = TransferBytes(t);
        const std::vector<uint8_t> data = RandomBytes(len, psm * 131 + s.x);

        ResetMemory();
        gsref::WriteTransfer(ref, t, data.data(), len);
        Write(t, data.data(), len, len);
        ASSERT_TRUE(MemoryMatchesReference());

        const std::vector<uint8_t> expected = gsref::ReadTransfer(ref, t, len);
        ASSERT_EQ(Read(t, len, len), expected);
        ASSERT_EQ(Read(t, len, QuadwordChunk(psm)), expected);

        ResetMemory();
        gsref::WriteTransfer(ref, t, data.data(), len);
        Write(t, data.data(), len, QuadwordChunk(psm));
        ASSERT_TRUE(MemoryMatchesReference()) << "written in quadwords";
      }
    }
  }
}

// What a transfer writes reads back as the host bytes, apart from the spare nibble of a 4-bit
// rectangle with an odd number of pixels.
TEST_F(ImageTransfers, ReadingBackReturnsTheWrittenBytes)
{
  for (uint32_t psm : gsref::kTransferFormats)
  {
    for (const Shape& s : kShapes)
    {
      SCOPED_TRACE(testing::Message() << "psm 0x" << std::hex << psm << " " << s.what);
      const gsref::Transfer t = {psm, s.bp, s.bw, s.x, s.y, s.w, s.h};
      const size_t len = TransferBytes(t);
      std::vector<uint8_t> data = RandomBytes(len, psm + 77);
      Write(t, data.data(), len, len);
      if (gsref::TransferBits(psm) == 4 && (size_t{t.w} * t.h) % 2)
        data.back() &= 0x0F;
      EXPECT_EQ(Read(t, len, len), data);
    }
  }
}

// Data split at every quadword boundary, in two calls, lands where one call puts it.
TEST_F(ImageTransfers, AnySplitAtAQuadwordGivesTheSameMemory)
{
  const Shape shapes[] = {{"unaligned", 3, 5, 37, 19, 0x40, 3}, {"aligned", 0, 8, 64, 24, 0, 2},
                          {"past x = 2048", 2024, 0, 64, 17, 0x100, 40}};
  for (uint32_t psm : {C_32, C_24, C_16S, P_8, P_4, P_4HH, Z_16})
  {
    for (const Shape& s : shapes)
    {
      SCOPED_TRACE(testing::Message() << "psm 0x" << std::hex << psm << " " << s.what);
      const gsref::Transfer t = {psm, s.bp, s.bw, s.x, s.y, s.w, s.h};
      const size_t len = TransferBytes(t);
      const std::vector<uint8_t> data = RandomBytes(len, psm);
      ResetMemory();
      gsref::WriteTransfer(ref, t, data.data(), len);
      for (size_t split = QuadwordChunk(psm); split < len; split += QuadwordChunk(psm))
      {
        int tx = t.x, ty = t.y;
        const GIFRegBITBLTBUF blit = Blit(t);
        g_gs_format_table[psm].write_image(mem, tx, ty, data.data(), static_cast<int>(split), blit, Pos(t), Reg(t));
        g_gs_format_table[psm].write_image(mem, tx, ty, data.data() + split, static_cast<int>(len - split), blit,
                                           Pos(t), Reg(t));
        ASSERT_TRUE(MemoryMatchesReference()) << "split at " << std::dec << split;
      }
    }
  }
}

// A rectangle wider than its buffer (or than the 2048-pixel row) meets its own pixels: pixel
// (x + 64, y) of a buffer one page wide is pixel (x, y + 32). The GS writes the stream in order,
// so the later pixel of the stream keeps the memory, whether the data come in one call or in
// pieces.
TEST_F(ImageTransfers, RectanglesThatMeetThemselvesKeepTheLaterPixels)
{
  const gsref::Transfer cases[] = {
    {C_32, 0x40, 1, 4, 0, 72, 64},   {C_32, 0x40, 1, 58, 0, 69, 40},  {Z_16, 0x100, 1, 8, 3, 90, 70},
    {P_8, 0x200, 1, 8, 0, 40, 80},   {P_4, 0x80, 2, 16, 0, 160, 140}, {C_16, 0x300, 40, 100, 0, 2100, 3},
    {C_32, 0x20, 40, 8, 1, 2060, 2},  {C_24, 0x40, 1, 8, 8, 120, 48},  {P_4HH, 0x20, 1, 0, 5, 136, 70},
  };
  for (const GSTestLevel& level : RunnableTestLevels())
  {
    level.install_format_functions();
    for (const gsref::Transfer& t : cases)
    {
      SCOPED_TRACE(testing::Message() << level.name << " psm 0x" << std::hex << t.psm << std::dec << " at " << t.x
                                      << " width " << t.w);
      const size_t len = TransferBytes(t);
      const std::vector<uint8_t> data = RandomBytes(len, t.x + t.w);
      ResetMemory();
      gsref::WriteTransfer(ref, t, data.data(), len);
      Write(t, data.data(), len, len);
      ASSERT_TRUE(MemoryMatchesReference()) << "in one call";
      ResetMemory();
      gsref::WriteTransfer(ref, t, data.data(), len);
      Write(t, data.data(), len, QuadwordChunk(t.psm));
      ASSERT_TRUE(MemoryMatchesReference()) << "in quadwords";
    }
  }
}

TEST_F(ImageTransfers, ACallStopsAfterItsLastWholePixel)
{
  // A 32-bit rectangle at (3, 3), 20 wide, all 10 rows at once, leaves the position below it.
  const gsref::Transfer t = {C_32, 0, 1, 3, 3, 20, 10};
  const std::vector<uint8_t> data = RandomBytes(TransferBytes(t), 5);
  int tx = 3, ty = 3;
  g_gs_format_table[C_32].write_image(mem, tx, ty, data.data(), static_cast<int>(data.size()), Blit(t), Pos(t), Reg(t));
  EXPECT_EQ(tx, 3);
  EXPECT_EQ(ty, 13);

  // 7 bytes of 24-bit pixels are two pixels; the spare byte is dropped, not carried over.
  const gsref::Transfer t24 = {C_24, 0, 1, 0, 0, 16, 4};
  ResetMemory();
  tx = 0, ty = 0;
  g_gs_format_table[C_24].write_image(mem, tx, ty, data.data(), 7, Blit(t24), Pos(t24), Reg(t24));
  gsref::WriteTransfer(ref, t24, data.data(), 6);
  EXPECT_EQ(tx, 2);
  EXPECT_TRUE(MemoryMatchesReference());
}

// A position past the right edge (left there by a transfer restored from outside) goes on at the
// start of the next row, and a call never touches bytes before its data.
TEST_F(ImageTransfers, APositionPastTheRightEdgeGoesOnAtTheNextRow)
{
  for (const GSTestLevel& level : RunnableTestLevels())
  {
    level.install_format_functions();
    for (uint32_t psm : {C_32, P_8, C_24})
    {
      SCOPED_TRACE(testing::Message() << level.name << " psm 0x" << std::hex << psm);
      const gsref::Transfer t = {psm, 0x40, 1, 0, 0, 32, 8};
      const gsref::Transfer below = {psm, 0x40, 1, 0, 1, 32, 7};
      const size_t len = TransferBytes(below);
      const std::vector<uint8_t> data = RandomBytes(len, psm + 31);
      ResetMemory();
      int tx = 40, ty = 0;
      g_gs_format_table[psm].write_image(mem, tx, ty, data.data(), static_cast<int>(len), Blit(t), Pos(t), Reg(t));
      gsref::WriteTransfer(ref, below, data.data(), len);
      EXPECT_TRUE(MemoryMatchesReference());
      EXPECT_EQ(ty, 8);

      std::vector<uint8_t> out(len + 512, 0xA5);
      tx = 40, ty = 0;
      g_gs_read_image(mem, tx, ty, out.data() + 256, static_cast<int>(len), Blit(t), Pos(t), Reg(t));
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 256), std::vector<uint8_t>(256, 0xA5));
      EXPECT_EQ(std::vector<uint8_t>(out.begin() + 256, out.end() - 256), data);
      EXPECT_EQ(std::vector<uint8_t>(out.end() - 256, out.end()), std::vector<uint8_t>(256, 0xA5));
    }
  }
}

// A format without a writer of its own (PS24 and unknown codes) takes the 32-bit writer: its
// pixel-by-pixel parts write nothing and keep the position, whole block-aligned rows are stored
// as 32-bit pixels.
TEST_F(ImageTransfers, FormatsWithoutAWriterStoreOnlyWholeRowsAs32Bit)
{
  for (uint32_t psm : {PS24, 0x05u})
  {
    SCOPED_TRACE(psm);
    ResetMemory();
    const gsref::Transfer t = {psm, 0x80, 1, 0, 0, 16, 8};
    const std::vector<uint8_t> data = RandomBytes(16 * 8 * 4, 9);
    int tx = 0, ty = 0;
    // Less than a row: pixel path, nothing happens.
    g_gs_format_table[psm].write_image(mem, tx, ty, data.data(), 40, Blit(t), Pos(t), Reg(t));
    EXPECT_EQ(tx, 0);
    EXPECT_EQ(ty, 0);
    EXPECT_TRUE(MemoryMatchesReference());
    // Whole rows: stored as C_32.
    g_gs_format_table[psm].write_image(mem, tx, ty, data.data(), static_cast<int>(data.size()), Blit(t), Pos(t), Reg(t));
    EXPECT_EQ(ty, 8);
    gsref::WriteTransfer(ref, {C_32, 0x80, 1, 0, 0, 16, 8}, data.data(), data.size());
    EXPECT_TRUE(MemoryMatchesReference());
  }
}

TEST_F(ImageTransfers, DepthBlocksDifferFromColourBlocksByTheBlockXor)
{
  struct Pair
  {
    uint32_t colour, depth;
  };
  for (const Pair& p : {Pair{C_32, Z_32}, Pair{C_24, Z_24}, Pair{C_16, Z_16}, Pair{C_16S, Z_16S}})
  {
    SCOPED_TRACE(p.colour);
    const gsref::Transfer colour = {p.colour, 0, 1, 0, 0, 64, 32};
    const gsref::Transfer depth = {p.depth, 0x20, 1, 0, 0, 64, 32};
    const std::vector<uint8_t> data = RandomBytes(TransferBytes(colour), 3);
    std::memset(mem.storage, 0, kGSLocalMemorySize);
    Write(colour, data.data(), data.size(), data.size());
    Write(depth, data.data(), data.size(), data.size());
    for (uint32_t block = 0; block < 32; block++)
      ASSERT_EQ(std::memcmp(mem.storage + block * 256, mem.storage + (0x20 + (block ^ 0x18)) * 256, 256), 0) << block;
  }
}
