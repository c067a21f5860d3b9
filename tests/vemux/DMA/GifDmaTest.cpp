// DMA channel 2 feeding PATH3: the step sizes of normal and intermittent mode, the GIF FIFO, chain
// and MFIFO transfers delivering the stream unchanged, stall control, and the channel's errors.
#include "GifChannel.h"
#include "ChainLayout.h"
#include "GifFixture.h"

#include "common/LogRecorder.h"
#include "vemux/DMA/DmaChannel.h"

#include <random>

namespace {

using GifDmaTest = GifTest;


EeDmaChannelRegs& Gif()
{
  return eeDmaChannel(kGif);
}

void WriteRegister(uint32_t address, uint32_t value)
{
  if (dmacRegisterWrite(address, value))
    eeHwRegister32(address) = value;
}

// Image packets of `quadwords` in total (tags included), each quadword numbered.
std::vector<uint8_t> Stream(uint32_t quadwords, uint32_t packet = 20, uint32_t seed = 1)
{
  std::vector<uint32_t> words;
  uint32_t n = seed << 20;
  while (quadwords > 0)
  {
    const uint32_t size = std::min(packet, quadwords);
    const std::vector<uint32_t> tag = GifTag(size - 1, true, 2, 0, 0);
    words.insert(words.end(), tag.begin(), tag.end());
    for (uint32_t i = 0; i < 4 * (size - 1); i++)
      words.push_back(n++);
    quadwords -= size;
  }
  return Bytes(words);
}

void Place(uint32_t address, const std::vector<uint8_t>& bytes)
{
  std::memcpy(dmaTranslateAddress(address, true), bytes.data(), bytes.size());
}

void StartNormal(uint32_t madr, uint32_t qwc)
{
  Gif().MADR = madr;
  Gif().QWC = qwc;
  WriteRegister(kGif, 0x100);
}

TEST_F(GifDmaTest, NormalModeHoldsTheLastEightQuadwordsForTheNextStep)
{
  const auto stream = Stream(20);
  Place(0x1000, stream);
  StartNormal(0x1000, 20);
  EXPECT_EQ(Gif().QWC, 8u);
  EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventGifDma], 24);
  eeCpuRegs.pendingEvents &= ~(1u << kEeEventGifDma);
  gifDmaEvent();
  EXPECT_EQ(Gif().QWC, 0u);
  EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventGifDma], 16);
  RunGifEvents();
  EXPECT_EQ(Gif().CHCR & 0x100, 0u);
  EXPECT_EQ(eeHwRegister32(EeReg::DmacStat), 1u << 2);
  EXPECT_EQ(Received(), stream);
}

TEST_F(GifDmaTest, IntermittentModeHandsOverHalfThenEights)
{
  eeHwRegister32(EeReg::GifStat) = 1u << 2;
  const auto stream = Stream(100, 100);
  Place(0x2000, stream);
  StartNormal(0x2000, 100);
  std::vector<uint32_t> left{Gif().QWC};
  while (Gif().QWC != 0)
  {
    eeCpuRegs.pendingEvents &= ~(1u << kEeEventGifDma);
    gifDmaEvent();
    left.push_back(Gif().QWC);
  }
  EXPECT_EQ(left, (std::vector<uint32_t>{50, 42, 34, 26, 18, 10, 2, 0}));
  RunGifEvents();
  EXPECT_EQ(Received(), stream);
}

TEST_F(GifDmaTest, TheFifoFixRoutesSmallBlocksThroughTheFifo)
{
  g_emulator_config.Gamefixes.GIFFIFO = 1;
  const auto stream = Stream(5);
  Place(0x3000, stream);
  StartNormal(0x3000, 5);
  EXPECT_EQ(gifFifo.count, 5u);
  EXPECT_EQ((eeHwRegister32(EeReg::GifStat) >> 24) & 0x1F, 5u);
  EXPECT_EQ(eeGsPrivRegs.CSR & 0xC000, 0u);
  RunGifEvents();
  EXPECT_EQ(gifFifo.count, 0u);
  EXPECT_EQ(eeGsPrivRegs.CSR & 0xC000, 0x4000u);
  EXPECT_EQ(Received(), stream);
}

TEST_F(GifDmaTest, SeededChainsDeliverTheStreamInOrder)
{
  for (uint32_t seed = 1; seed <= 20; seed++)
  {
    SCOPED_TRACE(seed);
    eeHwRegister32(EeReg::GifStat) = seed % 2 ? 1u << 2 : 0;
    const auto stream = Stream(200 + seed, 7 + seed, seed);
    Gif().TADR = LayOutChain(stream, seed);
    Gif().QWC = 0;
    const size_t before = Received().size();
    WriteRegister(kGif, 0x104);
    RunGifEvents();
    EXPECT_EQ(Gif().CHCR & 0x100, 0u);
    const auto received = Received();
    ASSERT_EQ(received.size() - before, stream.size());
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), received.begin() + static_cast<long>(before)));
  }
}

TEST_F(GifDmaTest, AnMfifoRingFilledByHandIsDrainedToTheEnd)
{
  // Ring of 4 KiB at 0x100000; the chain of cnt tags was copied into it up to SPR0's MADR.
  const uint32_t base = 0x100000, mask = 0xFF0;
  eeHwRegister32(0x1000E050) = base;
  eeHwRegister32(0x1000E040) = mask;
  eeHwRegister32(EeReg::DmacCtrl) = 1 | (3u << 2);
  const auto stream = Stream(120, 13);
  const uint32_t ring = FillMfifoRing<std::mt19937>(stream, base, mask, 0x800, 10, nullptr);
  eeHwRegister32(0x1000D010) = base + (ring & mask);
  Gif().TADR = base + 0x800;
  Gif().QWC = 0;
  WriteRegister(kGif, 0x104);
  RunGifEvents();
  EXPECT_EQ(Gif().CHCR & 0x100, 0u);
  EXPECT_EQ(Received(), stream);
}

TEST_F(GifDmaTest, ChannelErrorsEndOrStopTheTransfer)
{
  LogRecorder log;
  // Interleave mode has no meaning on this channel: the transfer ends without a bus error.
  WriteRegister(kGif, 0x108);
  RunGifEvents();
  EXPECT_EQ(Gif().CHCR & 0x100, 0u);
  EXPECT_EQ(eeHwRegister32(EeReg::DmacStat), 1u << 2);
  EXPECT_NE(log.Text().find("MOD 2"), std::string::npos);

  // A chain tag outside every region is a bus error; the channel stays started.
  eeHwRegister32(EeReg::DmacStat) = 0;
  Gif().TADR = 0x12000000;
  WriteRegister(kGif, 0x104);
  EXPECT_EQ(eeHwRegister32(EeReg::DmacStat), 1u << 15);
  EXPECT_TRUE(Gif().CHCR & 0x100);
  WriteRegister(kGif, 0);

  // An MFIFO ring outside EE memory: the tag fetch is a bus error of channel 2.
  eeHwRegister32(EeReg::DmacStat) = 0;
  eeHwRegister32(EeReg::DmacCtrl) = 1 | (3u << 2);
  eeHwRegister32(0x1000E050) = 0x12000000;
  eeHwRegister32(0x1000E040) = 0xFF0;
  eeHwRegister32(0x1000D010) = 0x12000100;
  Gif().TADR = 0x12000000;
  Gif().QWC = 0;
  WriteRegister(kGif, 0x104);
  RunGifEvents();
  EXPECT_EQ(eeHwRegister32(EeReg::DmacStat), (1u << 15) | (1u << 2));
  EXPECT_EQ(Gif().CHCR & 0x100, 0u);

  // A normal block with an address outside every region is skipped.
  eeHwRegister32(EeReg::DmacCtrl) = 1;
  StartNormal(0x12000000, 4);
  RunGifEvents();
  EXPECT_EQ(Gif().CHCR & 0x100, 0u);
  EXPECT_NE(log.Text().find("Hackfix - NULL GIFchain"), std::string::npos);
}

TEST_F(GifDmaTest, ARefsBlockPastTheStallAddressWaitsForIt)
{
  eeHwRegister32(EeReg::DmacCtrl) = 1 | (2u << 6);
  eeHwRegister32(0x1000E060) = 0x5000;
  const auto stream = Stream(4);
  Place(0x5000, stream);
  const uint32_t refs[4] = {4 | (kDmaTagRefs << 28), 0x5000, 0, 0};
  const uint32_t end[4] = {0 | (kDmaTagEnd << 28), 0, 0, 0};
  Place(0x4000, Bytes({refs[0], refs[1], refs[2], refs[3], end[0], end[1], end[2], end[3]}));
  Gif().TADR = 0x4000;
  WriteRegister(kGif, 0x104);
  EXPECT_EQ(Gif().TADR, 0x4000u);
  EXPECT_EQ(Gif().QWC, 0u);
  EXPECT_TRUE(eeHwRegister32(EeReg::DmacStat) & (1u << 13));
  eeHwRegister32(0x1000E060) = 0x5040;
  RunGifEvents();
  EXPECT_EQ(Gif().CHCR & 0x100, 0u);
  EXPECT_EQ(Received(), stream);
}

struct HostileCase
{
  const char* what;
  uint32_t madr;
  uint32_t qwc;
};

const HostileCase kHostile[] = {
  {"0xFFFF quadwords from the last quadword of RAM", 0x01FFFFF0, 0xFFFF},
  {"0xFFFF quadwords from the last quadword of the scratchpad", 0x80003FF0, 0xFFFF},
  {"0xFFFF quadwords from the zero-read area", 0x0FFFFFF0, 0xFFFF},
  {"an IMAGE tag of NLOOP 0x7FFF with its data", 0x100000, 0x8000},
  {"an IMAGE tag of NLOOP 0x7FFF without all of its data", 0x100000, 0x7000},
};

TEST_F(GifDmaTest, HostileBlocksStayInsideTheirMemory)
{
  LogRecorder log;
  const auto tag = Bytes(GifTag(0x7FFF, true, 2, 0, 0));
  Place(0x100000, tag);
  for (const HostileCase& c : kHostile)
  {
    SCOPED_TRACE(c.what);
    MTGS::WaitGS(false);
    gifUnit.Reset(false);
    StartNormal(c.madr, c.qwc);
    RunGifEvents();
    EXPECT_EQ(Gif().CHCR & 0x100, 0u);
    EXPECT_LE(gifUnit.paths[2].fillLevel, kGifPathCapacity);
  }
}

} // namespace
