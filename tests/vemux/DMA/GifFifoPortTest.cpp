// The EE's GIF FIFO port: quadwords go straight to PATH3 when it may send and the GIF FIFO is
// empty, else into the FIFO; a write into the full FIFO is lost as on the hardware, logged once.
#include "GifFixture.h"

#include "common/LogRecorder.h"
#include "vemux/DMA/FiFo.h"

namespace {

using GifFifoPortTest = GifTest;

// Image packets of 4 quadwords each (tag and 3 data quadwords), numbered.
std::vector<uint8_t> ImagePackets(uint32_t count)
{
  std::vector<uint32_t> words;
  for (uint32_t p = 0; p < count; p++)
  {
    const std::vector<uint32_t> tag = GifTag(3, true, 2, 0, 0);
    words.insert(words.end(), tag.begin(), tag.end());
    for (uint32_t i = 0; i < 12; i++)
      words.push_back(p * 100 + i);
  }
  return Bytes(words);
}

void WritePort(const std::vector<uint8_t>& bytes, size_t from = 0, size_t quadwords = SIZE_MAX)
{
  for (size_t q = from; q < bytes.size() / 16 && q - from < quadwords; q++)
    gifFifoWrite(bytes.data() + 16 * q);
}

uint32_t Fqc()
{
  return (eeHwRegister32(EeReg::GifStat) >> 24) & 0x1F;
}

TEST_F(GifFifoPortTest, WritesGoStraightToPath3WhenItIsFree)
{
  const std::vector<uint8_t> stream = ImagePackets(3);
  WritePort(stream);
  EXPECT_EQ(Received(), stream);
  EXPECT_EQ(gifUnit.lastTransferType, kGifTransferFifo);
  EXPECT_EQ(gifFifo.count, 0u);
  EXPECT_EQ(eeHwRegister32(EeReg::GifStat) & kGifStatApath, 0u);
}

TEST_F(GifFifoPortTest, WritesWhilePath2IsActiveWaitInTheFifoAndAFullFifoLosesTheWriteLoggedOnce)
{
  gifFifoFullLogged = false;
  LogRecorder log;
  const std::vector<uint8_t> stream = ImagePackets(5);
  eeHwRegister32(EeReg::GifStat) |= 2u << kGifStatApathShift;
  WritePort(stream, 0, 1);
  EXPECT_EQ(gifFifo.count, 1u);
  EXPECT_EQ(Fqc(), 1u);
  WritePort(stream, 1, 17);
  EXPECT_EQ(gifFifo.count, 16u);
  EXPECT_EQ(Fqc(), 16u);
  const std::string text = log.Text();
  const size_t first = text.find("GIF FIFO full");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("GIF FIFO full", first + 1), std::string::npos);
  EXPECT_TRUE(Received().empty());

  // PATH2 done: the FIFO drains into PATH3 in order; the two lost quadwords never arrive.
  eeHwRegister32(EeReg::GifStat) &= ~kGifStatApath;
  EXPECT_EQ(gifFifo.Drain(), 16u);
  const std::vector<uint8_t> received = Received();
  EXPECT_TRUE(std::equal(received.begin(), received.end(), stream.begin()));
  EXPECT_EQ(received.size(), 16u * 16);
}

} // namespace
