// Damaged input under the sanitizers: ffmpeg streams with flipped bits and truncated slices, and
// random bytes, through the movie player with BDEC and IDEC; random command words over random
// FIFO data, all from fixed seeds. Nothing may read or write out of bounds and every command must
// end.
#include "CaseFile.h"
#include "IpuFixture.h"
#include "IpuMoviePlayer.h"

#include "common/LogRecorder.h"

#include <cstdio>
#include <random>

namespace {

constexpr uint32_t kSeed = 6900;

class IpuHostileInputTest : public IpuTest
{
protected:
  // Plays the stream both ways; a bad stream may be refused, but no command may hang.
  void Play(const std::vector<uint8_t>& stream, uint32_t seed)
  {
    for (bool idec : {false, true})
    {
      SetUp();
      std::vector<IpuPicture> pictures;
      std::string error;
      IpuMoviePlayer player(stream, seed);
      const bool ok = idec ? player.DecodeWithIdec(&pictures, &error) : player.DecodeWithBdec(&pictures, &error);
      if (!ok)
      {
        EXPECT_EQ(error.find("never ended"), std::string::npos) << error;
      }
    }
  }
};

TEST_F(IpuHostileInputTest, DamagedStreamsEndEveryCommand)
{
  LogRecorder log;
  std::mt19937 random(kSeed);
  for (const char* name : {"m2-64x48", "m1-64x48", "m2-mixed"})
  {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> stream = ReadBinaryFile(std::string(IPU_STREAMS_DIR) + "/" + name + ".m2v");
    ASSERT_FALSE(stream.empty());
    for (int round = 0; round < 12; round++)
    {
      std::vector<uint8_t> damaged = stream;
      if (round % 3 == 2)
      {
        // A slice cut short: bytes taken out after a random slice start.
        const size_t at = 40 + random() % (damaged.size() - 80);
        damaged.erase(damaged.begin() + static_cast<ptrdiff_t>(at),
                      damaged.begin() + static_cast<ptrdiff_t>(at + 1 + random() % 30));
      }
      else
      {
        for (int flips = 1 + round; flips > 0; flips--)
        {
          const size_t bit = random() % (damaged.size() * 8);
          damaged[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        }
      }
      SCOPED_TRACE(round);
      Play(damaged, round % 2 ? random() | 1 : 0);
    }
  }
  for (int round = 0; round < 8; round++)
  {
    std::vector<uint8_t> bytes(64 + random() % 2048);
    for (uint8_t& b : bytes)
      b = static_cast<uint8_t>(random());
    // Start codes among the noise lead the player into headers and slices.
    for (int i = 0; i < 8; i++)
    {
      const size_t at = random() % (bytes.size() - 4);
      const uint8_t codes[] = {0xB3, 0xB5, 0x00, 0x01, 0x02};
      bytes[at] = 0;
      bytes[at + 1] = 0;
      bytes[at + 2] = 1;
      bytes[at + 3] = codes[random() % 5];
    }
    Play(bytes, round);
  }
}

TEST_F(IpuHostileInputTest, RandomCommandsOverRandomDataEnd)
{
  LogRecorder log;
  std::mt19937 random(kSeed + 1);
  // IPU0 DMA taken as running, so BDEC and IDEC do not wait for it.
  for (int round = 0; round < 400; round++)
  {
    SCOPED_TRACE(round);
    SetUp();
    eeHwRegister32(0x1000B000) = 0x100;
    eeHwRegister32(0x1000B020) = 0xFFFF;
    Write32(IpuReg::Ctrl, random() & ~IpuCtrl::Rst);
    Write32(IpuReg::Cmd, (kIpuSetth << 28) | (random() & 0x01FF01FF));
    // Commands 1-8 with random options; CSC and PACK keep to a few macroblocks.
    uint32_t command = ((1 + random() % 8) << 28) | (random() & 0x0FFFFFFF);
    if ((command >> 28) >= kIpuCsc)
      command = (command & ~0x7FFu) | (random() % 3);
    Write32(IpuReg::Cmd, command);
    int step = 0;
    for (; step < 20000 && Busy(); step++)
    {
      while ((Read32(IpuReg::Ctrl) & 0xF) < 8)
      {
        u128 q;
        for (uint32_t& w : q.u32)
          w = random() % 4 ? static_cast<uint32_t>(random()) : 0;
        eeHwWrite128<7>(0x10007010, &q);
      }
      ipuProcessEvent();
      while (ipuCtrl() & IpuCtrl::OfcMask)
        ReadOutPort();
    }
    EXPECT_FALSE(Busy()) << "command " << std::hex << command;
  }
}

} // namespace
