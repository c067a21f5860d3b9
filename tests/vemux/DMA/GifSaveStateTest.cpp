// The "Gif Unit" and "GIFdma" sections: a transfer saved in the middle of a packet goes on after
// loading exactly as without the break, and path blocks that do not fit the buffer are refused.
#include "GifChannel.h"
#include "GifFixture.h"

#include "common/LogRecorder.h"
#include "vemux/DMA/DmaChannel.h"
#include "vemux/State/SaveState.h"

namespace {

using GifSaveStateTest = GifTest;


std::vector<uint8_t> TenQuadwordImagePackets(uint32_t packets)
{
  std::vector<uint32_t> words;
  for (uint32_t p = 0; p < packets; p++)
  {
    const std::vector<uint32_t> tag = GifTag(9, true, 2, 0, 0);
    words.insert(words.end(), tag.begin(), tag.end());
    for (uint32_t i = 0; i < 36; i++)
      words.push_back(p * 1000 + i);
  }
  return Bytes(words);
}

std::vector<uint8_t> Save()
{
  std::vector<uint8_t> data;
  memSavingState saving(data);
  EXPECT_TRUE(gifFreezeUnitState(saving));
  EXPECT_TRUE(gifFreezeDmaState(saving));
  return data;
}

bool Load(std::vector<uint8_t> data)
{
  memLoadingState loading(data);
  return gifFreezeUnitState(loading) && gifFreezeDmaState(loading);
}

TEST_F(GifSaveStateTest, ATransferSavedMidPacketGoesOnAsIfUnbroken)
{
  const auto stream = TenQuadwordImagePackets(6);
  std::memcpy(dmaTranslateAddress(0x1000, true), stream.data(), stream.size());
  EeDmaChannelRegs& gif = eeDmaChannel(kGif);
  gif.MADR = 0x1000;
  gif.QWC = static_cast<uint32_t>(stream.size() / 16);
  uint32_t chcr = 0x100;
  dmacRegisterWrite(kGif, chcr);
  // The first step leaves PATH3 inside its last packet.
  ASSERT_TRUE(gifUnit.paths[2].fillLevel > gifUnit.paths[2].parseOffset);
  const size_t before = Received().size();
  const std::vector<uint8_t> state = Save();
  uint8_t registers[kEeHwBlockSize];
  std::memcpy(registers, eeHwRegs, sizeof(registers));
  const uint32_t pending = eeCpuRegs.pendingEvents;

  RunGifEvents();
  const std::vector<uint8_t> unbroken = Received();
  ASSERT_EQ(unbroken.size() - before, stream.size() - before);

  // Everything back to the saved point, then on again.
  MTGS::WaitGS(false);
  gifUnit.Reset(false);
  gifResetDma();
  std::memcpy(eeHwRegs, registers, sizeof(registers));
  ASSERT_TRUE(Load(state));
  eeCpuRegs.pendingEvents = pending;
  RunGifEvents();
  const std::vector<uint8_t> all = Received();
  ASSERT_EQ(all.size(), unbroken.size() + (unbroken.size() - before));
  EXPECT_TRUE(std::equal(unbroken.begin() + static_cast<long>(before), unbroken.end(),
                         all.begin() + static_cast<long>(unbroken.size())));
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), unbroken.begin()));
}

// Byte offsets in the saved data: the 32-byte section tag, mode, GIF_STAT, SIGNAL, FINISH and the
// last transfer type, PATH1's pending VU1 packets, then PATH1's block.
constexpr size_t kPath1Block = 32 + 1 + 4 + 12 + 2 + 4 + 4;

struct DamageCase
{
  const char* what;
  size_t offset;
  uint32_t value;
};

const DamageCase kDamage[] = {
  {"a capacity other than the buffer's", kPath1Block + 16, 0x10000000},
  {"a fill level past the buffer", kPath1Block + 24, 0x900010},
  {"a parse offset past the fill level", kPath1Block + 28, 0x10},
  {"a packet past the fill level", kPath1Block + 92, 0x20},
  {"NREG past 16", kPath1Block + 56, 17},
  {"a path state past Wait", kPath1Block + 112, 5},
  {"another path's index", kPath1Block + 108, 2},
};

TEST_F(GifSaveStateTest, PathBlocksThatDoNotFitTheBufferAreRefused)
{
  LogRecorder log;
  const std::vector<uint8_t> good = Save();
  ASSERT_TRUE(Load(good));
  for (const DamageCase& c : kDamage)
  {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.offset, &c.value, sizeof(c.value));
    EXPECT_FALSE(Load(bad));
    EXPECT_LE(gifUnit.paths[0].fillLevel, kGifPathCapacity);
  }
  EXPECT_NE(log.Text().find("state refused"), std::string::npos);

  // A FIFO count past 16 is refused too.
  std::vector<uint8_t> bad = good;
  const uint32_t count = 17;
  std::memcpy(bad.data() + bad.size() - 4, &count, sizeof(count));
  EXPECT_FALSE(Load(bad));
}

} // namespace
