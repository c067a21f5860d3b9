#include "GSTestLevels.h"
#include "GSTransferFixture.h"

#include "vemux/GS/GSPsm.h"

namespace {

using namespace GSPsm;

struct Band
{
  const char* what;
  int writer;  // index into GSTestLevel::write_block_rows
  uint32_t psm;
  int x0, x1, y, rows;
  uint32_t bp, bw;
};

constexpr Band kBands[] = {
  {"one row at an odd row", 0, C_32, 0, 16, 3, 1, 0x10, 1},
  {"one row at an odd row, 16-bit", 2, C_16, 0, 32, 5, 1, 0x10, 1},
  {"rows 2..9 of an 8-bit block", 6, P_8, 0, 32, 2, 8, 0, 2},
  {"rows 2..6 of an 8-bit block", 6, P_8, 0, 16, 2, 5, 0, 2},
  {"three rows at row 1, 4-bit", 7, P_4, 32, 96, 1, 3, 0x40, 2},
  {"fourteen rows at row 1, 4-bit", 7, P_4, 32, 96, 1, 14, 0x40, 2},
  {"across the end of memory", 0, C_32, 0, 128, 0, 7, 0x3FE0, 2},
  {"depth layout", 1, Z_32, 8, 40, 2, 5, 0, 1},
  {"16S layout", 3, C_16S, 16, 64, 6, 2, 0x100, 1},
  {"16-bit depth", 4, Z_16, 0, 64, 0, 7, 0x100, 1},
  {"16S depth", 5, Z_16S, 0, 64, 1, 6, 0x100, 1},
  {"8-bit buffer one unit wide: no pages per row", 6, P_8, 0, 16, 60, 8, 0x200, 1},
  {"whole 8-bit blocks and more", 6, P_8, 16, 48, 16, 37, 0, 4},
  {"whole 4-bit blocks", 7, P_4, 0, 64, 0, 32, 0x80, 2},
  {"whole 32-bit blocks and partial ends", 0, C_32, 0, 64, 3, 26, 0x20, 1},
};

class BlockRowWriters : public GSTransferFixture
{
};

} // namespace

// A band changes exactly its own pixels, whether whole columns and blocks are stored or partial
// columns are merged with what memory holds.
TEST_F(BlockRowWriters, StoreExactlyTheBandsPixels)
{
  for (const GSTestLevel& level : RunnableTestLevels())
  {
    for (const Band& b : kBands)
    {
      SCOPED_TRACE(testing::Message() << level.name << ": " << b.what);
      const int bits = gsref::TransferBits(b.psm);
      const int pitch = (b.x1 - b.x0) * bits / 8 + 16;
      const std::vector<uint8_t> rows = RandomBytes(static_cast<size_t>(pitch) * b.rows, b.y + 1);

      ResetMemory();
      for (int r = 0; r < b.rows; r++)
      {
        const gsref::Transfer row = {b.psm, b.bp, b.bw, static_cast<uint32_t>(b.x0), static_cast<uint32_t>(b.y + r),
                                     static_cast<uint32_t>(b.x1 - b.x0), 1};
        gsref::WriteTransfer(ref, row, rows.data() + r * pitch, static_cast<size_t>(b.x1 - b.x0) * bits / 8);
      }
      GIFRegBITBLTBUF blit{};
      blit.DBP = b.bp;
      blit.DBW = b.bw;
      level.write_block_rows[b.writer](mem, b.x0, b.x1, b.y, b.rows, rows.data() - b.x0 * bits / 8, pitch, blit);
      ASSERT_TRUE(MemoryMatchesReference());
    }
  }
}
