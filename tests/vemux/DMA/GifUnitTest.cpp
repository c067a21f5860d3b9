// The GIF unit's arbitration between PATH1, PATH2 and PATH3: queued-path bits, the PATH3 mask at
// packet boundaries, PATH3 slicing in intermittent mode, and the GIF register reads.
#include "GifFixture.h"

#include "vemux/VIF/VifState.h"

namespace {

using GifUnitTest = GifTest;

constexpr uint32_t kM3R = 1u << 0;
constexpr uint32_t kImt = 1u << 2;
constexpr uint32_t kPse = 1u << 3;
constexpr uint32_t kIp3 = 1u << 5;
constexpr uint32_t kP3Q = 1u << 6;
constexpr uint32_t kP2Q = 1u << 7;
constexpr uint32_t kP1Q = 1u << 8;
constexpr uint32_t kOph = 1u << 9;

uint32_t Stat()
{
  return eeHwRegister32(EeReg::GifStat);
}
uint32_t Apath()
{
  return (Stat() >> 10) & 3;
}

// An image packet of `data` quadwords, with or without EOP.
std::vector<uint8_t> Image(uint32_t data, bool eop = true, uint32_t seed = 0)
{
  std::vector<uint32_t> words = GifTag(data, eop, 2, 0, 0);
  for (uint32_t i = 0; i < 4 * data; i++)
    words.push_back(seed + i);
  return Bytes(words);
}

uint32_t Send(uint32_t type, const std::vector<uint8_t>& bytes, size_t from = 0, size_t count = SIZE_MAX)
{
  count = std::min(count, bytes.size() - from);
  return gifUnit.TransferPacket(type, bytes.data() + from, static_cast<uint32_t>(count));
}

TEST_F(GifUnitTest, AnXgkickDuringAPath2PacketWaitsForItsEnd)
{
  const auto direct = Image(3);
  const auto kick = Image(1, true, 100);
  EXPECT_EQ(Send(kGifTransferDirect, direct, 0, 32), 32u);
  EXPECT_EQ(Apath(), 2u);
  EXPECT_EQ(Send(kGifTransferXgkick, kick), kick.size());
  EXPECT_TRUE(Stat() & kP1Q);
  EXPECT_EQ(Send(kGifTransferDirect, direct, 32), direct.size() - 32);
  EXPECT_EQ(Stat() & (kP1Q | kOph), 0u);
  EXPECT_EQ(Apath(), 0u);
  EXPECT_EQ(Packets(), (std::vector<uint32_t>{4, 2}));
}

struct RefusalCase
{
  const char* what;
  uint32_t stat;
  bool path3_mid_packet;
  bool signal_queued;
  uint32_t type;
  bool taken;
  uint32_t queued_bit;
};

const RefusalCase kRefusals[] = {
  {"DIRECTHL while PATH3 sends is refused", kImt, true, false, kGifTransferDirectHl, false, kP2Q},
  {"DIRECT while PATH3 sends a non-image tag is refused", 0, true, false, kGifTransferDirect, false, kP2Q},
  {"PATH3 DMA masked at a packet boundary is refused without P3Q", kM3R, false, false, kGifTransferDma, false, 0},
  {"PATH3 DMA while paused is refused with P3Q", kPse, false, false, kGifTransferDma, false, kP3Q},
  {"PATH3 DMA behind a queued SIGNAL is refused with P3Q", 0, false, true, kGifTransferDma, false, kP3Q},
  {"PATH3 DMA masked inside a packet goes on", kM3R, true, false, kGifTransferDma, true, 0},
  {"an XGKICK while paused is taken and queued", kPse, false, false, kGifTransferXgkick, true, kP1Q},
};

TEST_F(GifUnitTest, TransfersAreRefusedOrQueuedAsThePathsStand)
{
  for (const RefusalCase& c : kRefusals)
  {
    SCOPED_TRACE(c.what);
    MTGS::WaitGS(false);
    gifUnit.Reset(false);
    if (c.path3_mid_packet)
    {
      const auto packed = Bytes(GifTag(2, true, 0, 1, 0x1));
      Send(kGifTransferDma, packed);
      ASSERT_EQ(Apath(), 3u);
    }
    eeHwRegister32(EeReg::GifStat) |= c.stat;
    gifUnit.signal.queued = c.signal_queued;
    const auto image = Image(1);
    EXPECT_EQ(Send(c.type, image), c.taken ? image.size() : 0u);
    EXPECT_EQ(Stat() & (kP1Q | kP2Q | kP3Q), c.queued_bit);
  }
}

TEST_F(GifUnitTest, IntermittentModeSlicesPath3AtAnImageTagForPath2)
{
  eeHwRegister32(EeReg::GifStat) = kImt;
  // PATH3: a finished image tag without EOP, then an image tag whose data is still missing.
  const auto first = Image(1, false);
  const auto second = Image(4, true, 50);
  std::vector<uint8_t> path3 = first;
  path3.insert(path3.end(), second.begin(), second.begin() + 32);
  EXPECT_EQ(Send(kGifTransferDma, path3), path3.size());
  EXPECT_EQ(Apath(), 3u);

  EXPECT_EQ(Send(kGifTransferDirect, Image(1, true, 9)), 32u);
  // PATH3's first tag went as a packet of its own, then PATH2's packet; PATH3 is selected again
  // with its image tag at the start of its next packet.
  EXPECT_EQ(Packets(), (std::vector<uint32_t>{2, 2}));
  EXPECT_EQ(Apath(), 3u);
  EXPECT_EQ(gifUnit.paths[2].packet.offset, 32u);
  EXPECT_EQ(gifUnit.paths[2].parseOffset, 32u);

  EXPECT_EQ(Send(kGifTransferDma, second, 32), second.size() - 32);
  EXPECT_EQ(Packets(), (std::vector<uint32_t>{2, 2, 5}));
  EXPECT_EQ(Stat() & (kIp3 | kOph), 0u);
}

TEST_F(GifUnitTest, TheMaskTakesEffectAtTheNextPacket)
{
  const auto image = Image(2);
  Send(kGifTransferDma, image, 0, 32);
  eeHwRegister32(EeReg::GifStat) |= kM3R;
  EXPECT_TRUE(gifUnit.CanDoPath3());
  Send(kGifTransferDma, image, 32);
  EXPECT_FALSE(gifUnit.CanDoPath3());
  EXPECT_EQ(Packets(), (std::vector<uint32_t>{3}));
}

TEST_F(GifUnitTest, FinishAndDownloadSizeFromAdWrites)
{
  // FINISH raises CSR.FINISH once the paths are idle; TRXDIR local-to-host sizes the download.
  const std::vector<uint32_t> words = [] {
    std::vector<uint32_t> w = GifTag(4, true, 0, 1, 0xE);
    const uint64_t writes[4][2] = {{0x61, 0},
                                   {0x50, uint64_t{0x14} << 24},
                                   {0x52, (uint64_t{8} << 32) | 16},
                                   {0x53, 1}};
    for (const auto& write : writes)
      w.insert(w.end(), {static_cast<uint32_t>(write[1]), static_cast<uint32_t>(write[1] >> 32),
                         static_cast<uint32_t>(write[0]), 0});
    return w;
  }();
  const auto bytes = Bytes(words);
  Send(kGifTransferDma, bytes);
  EXPECT_TRUE(eeGsPrivRegs.CSR & 2);
  EXPECT_TRUE(gifUnit.finish.fired);
  EXPECT_EQ(vif1State.gsDownloadSize, 32u * 16 * 8 / 128);
}

TEST_F(GifUnitTest, OphFlagFakesTheActivePathOnEverySecondRead)
{
  g_emulator_config.Gamefixes.OPHFlag = 1;
  std::vector<uint32_t> fields;
  for (int i = 0; i < 7; i++)
    fields.push_back((dmacRegisterRead(EeReg::GifStat) >> 9) & 7);
  // Wherever the counter stands, the reads alternate 0 with OPH and APATH 1, 2, 3.
  const size_t first = fields[0] == 0 ? 1 : 0;
  for (size_t i = first; i + 1 < fields.size(); i += 2)
  {
    EXPECT_NE(fields[i], 0u);
    EXPECT_EQ(fields[i + 1], 0u);
  }
  g_emulator_config.Gamefixes.OPHFlag = 0;
  eeHwRegister32(EeReg::GifStat) = 0x1234;
  EXPECT_EQ(dmacRegisterRead(EeReg::GifStat), 0x1234u);
}

} // namespace
