// GS downloads through VIF1: an IMAGE upload of a known picture sent through the GIF FIFO port,
// then a TRXDIR 1 transfer; the picture comes back through VIF1 DMA in reverse and through the
// VIF1 FIFO port, with the landed GS as the oracle. VEMUX_GS_DOWNLOAD_RGBA names a raw RGBA file
// and VEMUX_GS_DOWNLOAD_SIZE its size ("WxH") to use in place of the seeded picture.
#include "VifDmaFixture.h"

#include "vemux/IgnoredAssertions.h"

#include "vemux/DMA/FiFo.h"
#include "vemux/VU/VuGsFixture.h"

#include "common/LogRecorder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

using namespace VifDmaTesting;

constexpr uint32_t kDestination = 0x400000;

// The GS thread's FIFO reads go to the GS state of the running test.
class DownloadLinks : public GifPathLinks
{
public:
  void GSStartAndReadFifo(uint64_t* destination, uint32_t quadwords) override
  {
    gs->BeginFifoRead(static_cast<int>(quadwords));
    gs->ReadFifo(reinterpret_cast<uint8_t*>(destination), static_cast<int>(quadwords));
  }
  static inline RecordingRenderer* gs = nullptr;
};

class VifDmaMachine : public VifDmaTest
{
public:
  using VifDmaTest::SetUp;
  using VifDmaTest::TearDown;

private:
  void TestBody() override {}
};

struct Picture
{
  uint32_t width, height;
  std::vector<uint8_t> rgba;
};

Picture LoadPicture()
{
  const char* file = std::getenv("VEMUX_GS_DOWNLOAD_RGBA");
  const char* size = std::getenv("VEMUX_GS_DOWNLOAD_SIZE");
  if (!file || !size)
    return {40, 22, RandomBytes(40 * 22 * 4, 17)};
  Picture picture{};
  EXPECT_EQ(std::sscanf(size, "%ux%u", &picture.width, &picture.height), 2) << size;
  picture.rgba.resize(size_t{4} * picture.width * picture.height);
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(picture.rgba.data()), static_cast<std::streamsize>(picture.rgba.size()));
  EXPECT_TRUE(in.good()) << file;
  return picture;
}

class VifGsDownloadTest : public VuGsTest<VifDmaMachine, DownloadLinks>
{
protected:
  void SetUp() override
  {
    VuGsTest::SetUp();
    DownloadLinks::gs = gs.get();
  }
  void TearDown() override
  {
    DownloadLinks::gs = nullptr;
    VuGsTest::TearDown();
  }

  // Uploads the picture and asks for it back: both packets through the GIF FIFO port, the last
  // tag with EOP. Returns the download's size in quadwords as the GIF unit computed it.
  static uint32_t UploadAndRequest(const Picture& picture)
  {
    const uint32_t bw = (picture.width + 63) / 64;
    GifStream s;
    AppendUpload(s, 0, bw, 0, 0, 0, picture.width, picture.height, picture.rgba);
    s.Tag(4, GifStream::kPacked, {0xE}, false, 0, true)
      .AddressData(0x50, BitBlt(0, bw, 0, 0, 0, 0))
      .AddressData(0x51, TrxPos(0, 0, 0, 0))
      .AddressData(0x52, TrxReg(picture.width, picture.height))
      .AddressData(0x53, 1);
    for (uint32_t q = 0; q < s.qwords(); q++)
      gifFifoWrite(s.data() + 16 * q);
    MTGS::WaitGS(false);
    WriteRegister(1, 0x00, VifStat::Fdr);
    return vif1State.gsDownloadSize;
  }
};

TEST_F(VifGsDownloadTest, ReverseDmaReadsBackTheUploadedPicture)
{
  const Picture picture = LoadPicture();
  const uint32_t quadwords = UploadAndRequest(picture);
  ASSERT_EQ(size_t{quadwords} * 16, picture.rgba.size());
  EXPECT_EQ((vifRegisters(1).stat.value & VifStat::Fqc) >> VifStat::FqcShift, std::min(quadwords, 16u));

  // Three quadwords more than the download: those stay in QWC.
  LogRecorder log(5);
  std::memset(dmaTranslateAddress(kDestination, true), 0xCD, picture.rgba.size() + 64);
  StartNormal(1, kDestination, quadwords + 3, false);
  RunEvents();
  EXPECT_EQ(std::memcmp(dmaTranslateAddress(kDestination, false), picture.rgba.data(), picture.rgba.size()), 0);
  EXPECT_EQ(dmaTranslateAddress(kDestination, false)[picture.rgba.size()], 0xCD);
  EXPECT_EQ(Channel(1).QWC, 3u);
  EXPECT_EQ(Channel(1).MADR, kDestination + 16 * quadwords);
  EXPECT_EQ(vif1State.gsDownloadSize, 0u);
  EXPECT_EQ(vifRegisters(1).stat.value & VifStat::Fqc, 0u);
  EXPECT_EQ(*gifUnit.gifStat & kGifStatOph, 0u);
  EXPECT_EQ(Channel(1).CHCR & kStr, 0u);
  EXPECT_NE(log.Text().find("QWC left on VIF FIFO Reverse"), std::string::npos);
}

TEST_F(VifGsDownloadTest, FifoPortReadsBackTheUploadedPicture)
{
  const Picture picture = LoadPicture();
  const uint32_t quadwords = UploadAndRequest(picture);
  ASSERT_GT(quadwords, 17u);
  std::vector<uint8_t> read(size_t{quadwords} * 16);
  for (uint32_t q = 0; q < quadwords; q++)
  {
    const bool at_17 = vif1State.gsDownloadSize == 17;
    const u128 value = Ee::UnitLinks().Vif1FifoRead();
    std::memcpy(read.data() + 16 * q, &value, 16);
    if (at_17)
    {
      // One quadword read: 16 left, OPH cleared, FQC 16.
      EXPECT_EQ(vif1State.gsDownloadSize, 16u);
      EXPECT_EQ(*gifUnit.gifStat & kGifStatOph, 0u);
      EXPECT_EQ((vifRegisters(1).stat.value & VifStat::Fqc) >> VifStat::FqcShift, 16u);
    }
  }
  EXPECT_EQ(read, picture.rgba);
  EXPECT_EQ(vifRegisters(1).stat.value & VifStat::Fqc, 0u);

  EXPECT_EQ(vif1State.gsDownloadSize, 0u);

  // With nothing left (FQC 0) the read is reported and returns zeros without asking the GS.
  IgnoredAssertions assertions;
  EXPECT_EQ(Ee::UnitLinks().Vif1FifoRead(), u128::From64(0));
  ASSERT_EQ(assertions.reports().size(), 1u);
  EXPECT_NE(assertions.reports()[0].find("FQC = 0 on VIF FIFO READ!"), std::string::npos);
  EXPECT_EQ(vif1State.gsDownloadSize, 0u);
}

} // namespace
