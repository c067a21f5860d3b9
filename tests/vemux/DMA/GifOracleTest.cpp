// A GIF stream drawn by the GS straight from memory, as the bridge submits it, and the same stream
// sent through DMA channel 2 in normal, chain and MFIFO mode with intermittent mode on and off:
// the GS's local memory and its draws must come out the same. The stream is built here from
// uploads and draws, or read from the file named by VEMUX_GIF_STREAM (raw quadwords); the bridge's
// test scene is sent the same way, and so are the fuzz host's seeded hostile streams, read from the
// stream files in the folder named by VEMUX_GIF_FUZZ_STREAMS (GifFuzzStreamWriter writes them) or
// else from the build's own. VEMUX_GIF_LAYOUT_SEEDS sets how many tag layouts each mode is tried
// with.
#include "GifChannel.h"
#include "ChainLayout.h"
#include "GifFixture.h"
#include "common/FileContents.h"
#include "gs/GSStateFixture.h"
#include "vemux/DMA/DmaUnits.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr uint32_t kCsr = 0x12001000;
constexpr uint64_t kCsrSignal = 1;

// What the GS holds after a stream.
using Outcome = GSOutcome;

class GifOracleTest : public GSStateTest
{
protected:
  // Draws `stream` straight, then through channel 2 in every mode and tag layout; the outcome of
  // the direct submit.
  Outcome ExpectChannel2DrawsWhatTheDirectSubmitDraws(const std::vector<uint8_t>& stream);

  GifOracleTest()
  {
    // A write of CSR.SIGNAL resumes the GIF paths through the unit links.
    dmaInstallUnits();
    m_memory = static_cast<uint8_t*>(std::calloc(kEeMemorySize, 1));
    eeMemBase = m_memory;
    std::memset(&eeCpuRegs, 0, sizeof(eeCpuRegs));
    links.on_transfer = [this](const uint8_t* data, uint32_t quadwords) { gs->TransferPackets(data, quadwords); };
    m_gs_thread = std::make_unique<GifGsThread>(links);
  }
  ~GifOracleTest() override
  {
    m_gs_thread.reset();
    eeMemBase = nullptr;
    std::free(m_memory);
  }

  Outcome Take()
  {
    MTGS::WaitGS(false);
    return gs->TakeOutcome();
  }

  void ResetMachine()
  {
    MTGS::WaitGS(false);
    Restart();
    gs->draws.clear();
    std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
    std::memset(&eeGsPrivRegs, 0, sizeof(eeGsPrivRegs));
    gifUnit.Reset(false);
    gifResetDma();
    eeHwRegister32(EeReg::DmacCtrl) = 1;
  }

  // Runs the channel's events until none is left. Between events the guest's GS interrupt handler
  // acknowledges a SIGNAL by writing CSR.SIGNAL: that releases a second SIGNAL queued behind the
  // first, which would otherwise hold PATH3 for good. A prompt handler acknowledges every SIGNAL; a
  // late one only once a second SIGNAL waits, so that every later SIGNAL stops the path.
  void RunGif()
  {
    for (int i = 0; i < 10000000; i++)
    {
      if (m_late_signal_handler ? gifUnit.signal.queued : (eeGsPrivRegs.CSR & kCsrSignal) != 0)
        gsPrivWrite32(kCsr, kCsrSignal);
      if (!(eeCpuRegs.pendingEvents & ((1u << kEeEventGifDma) | (1u << kEeEventGifMfifo))))
        break;
      const int32_t id = (eeCpuRegs.pendingEvents & (1u << kEeEventGifDma)) ? kEeEventGifDma : kEeEventGifMfifo;
      eeCpuRegs.pendingEvents &= ~(1u << id);
      id == kEeEventGifDma ? gifDmaEvent() : gifMfifoEvent();
    }
    MTGS::WaitGS(false);
  }

  void SendNormal(const std::vector<uint8_t>& stream, uint32_t seed)
  {
    std::mt19937 rng(seed);
    std::memcpy(dmaTranslateAddress(0x100000, true), stream.data(), stream.size());
    const uint32_t total = static_cast<uint32_t>(stream.size() / 16);
    for (uint32_t at = 0; at < total;)
    {
      const uint32_t qwc = std::min<uint32_t>(total - at, 1 + rng() % 3000);
      eeDmaChannel(kGif).MADR = 0x100000 + 16 * at;
      eeDmaChannel(kGif).QWC = qwc;
      uint32_t chcr = 0x100;
      dmacRegisterWrite(kGif, chcr);
      RunGif();
      at += qwc;
    }
  }

  void SendChain(const std::vector<uint8_t>& stream, uint32_t seed)
  {
    eeDmaChannel(kGif).TADR = LayOutChain(stream, seed);
    eeDmaChannel(kGif).QWC = 0;
    uint32_t chcr = 0x104;
    dmacRegisterWrite(kGif, chcr);
    RunGif();
  }

  // The ring is filled by hand with cnt tags and their data, as the from-scratchpad channel
  // would fill it, then drained to the end.
  void SendMfifo(const std::vector<uint8_t>& stream, uint32_t seed)
  {
    std::mt19937 rng(seed);
    const uint32_t base = 0x1000000, mask = 0x1FFFF0;
    eeHwRegister32(0x1000E050) = base;
    eeHwRegister32(0x1000E040) = mask;
    eeHwRegister32(EeReg::DmacCtrl) = 1 | (3u << 2);
    const uint32_t ring = FillMfifoRing(stream, base, mask, 0, 40, &rng);
    ASSERT_LT(ring, mask);
    eeHwRegister32(0x1000D010) = base + ring;
    eeDmaChannel(kGif).TADR = base;
    eeDmaChannel(kGif).QWC = 0;
    uint32_t chcr = 0x104;
    dmacRegisterWrite(kGif, chcr);
    RunGif();
  }

  GifPathLinks links;

private:
  bool m_late_signal_handler = false;
  uint8_t* m_memory;
  std::unique_ptr<GifGsThread> m_gs_thread;
};

// Uploads of seeded bytes in several formats, a local-to-local copy and triangle draws, each in
// its own packet.
std::vector<uint8_t> BuiltStream()
{
  GifStream s;
  AppendUpload(s, 0, 10, 0, 0, 0, 64, 64, RandomBytes(64 * 64 * 4, 1), 100);
  AppendUpload(s, 0x400, 4, 0x02, 8, 8, 32, 16, RandomBytes(32 * 16 * 2, 2), 7);
  AppendUpload(s, 0x800, 2, 0x13, 0, 0, 64, 32, RandomBytes(64 * 32, 3));
  s.Writes({{0x50, BitBlt(0, 10, 0, 0x1000, 10, 0)}, {0x51, TrxPos(0, 0, 16, 16)}, {0x52, TrxReg(32, 32)},
            {0x53, 2}});
  s.Writes({{0x4C, Frame(0x1400, 10, 0)}, {0x40, Scissor(0, 639, 0, 447)}, {0x18, 0}, {0x00, 6}});
  for (int i = 0; i < 20; i++)
  {
    s.Tag(3, GifStream::kPacked, {0x1, 0x5}, false, 0, false);
    s.PackedRGBA(static_cast<uint8_t>(i * 10), 20, 30, 40).PackedXYZ2(static_cast<uint16_t>(i * 16), 0, 0);
    s.PackedRGBA(50, 60, 70, 80).PackedXYZ2(static_cast<uint16_t>(i * 16 + 100), 200, 0);
    s.PackedRGBA(90, 100, 110, 120).PackedXYZ2(0, 300, 0);
  }
  s.Tag(0, GifStream::kImage, {}, false, 0, true);
  return std::vector<uint8_t>(s.data(), s.data() + 16 * size_t{s.qwords()});
}

std::vector<uint8_t> ReadStream(const char* path)
{
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  bytes.resize(bytes.size() / 16 * 16);
  return bytes;
}

// A stream's last tag may promise more data than the stream holds. The direct submit draws what is
// there while the GIF unit holds such a tag back until its data is whole. So that both roads finish
// every tag, that tag's NLOOP is cut to the loops the stream holds data of, and the last of them is
// padded with zero quadwords.
std::vector<uint8_t> FinishLastTag(std::vector<uint8_t> stream)
{
  const size_t total = stream.size() / 16;
  for (size_t at = 0; at < total;)
  {
    uint64_t tag;
    std::memcpy(&tag, &stream[16 * at], sizeof(tag));
    const uint64_t nloop = tag & 0x7FFF;
    const uint64_t flg = (tag >> 58) & 3;
    const uint64_t nreg = (tag >> 60) ? (tag >> 60) : 16;
    auto data = [&](uint64_t loops) { return flg == 0 ? loops * nreg : flg == 1 ? (loops * nreg + 1) / 2 : loops; };
    at++;
    if (data(nloop) <= total - at)
    {
      at += data(nloop);
      continue;
    }
    uint64_t loops = 0;
    while (data(loops) < total - at)
      loops++;
    tag = (tag & ~uint64_t{0x7FFF}) | loops;
    std::memcpy(&stream[16 * (at - 1)], &tag, sizeof(tag));
    stream.resize(16 * (at + data(loops)), 0);
    break;
  }
  return stream;
}

std::vector<uint8_t> Stream()
{
  if (const char* path = std::getenv("VEMUX_GIF_STREAM"))
    return ReadStream(path);
  return BuiltStream();
}

uint32_t LayoutSeeds()
{
  const char* text = std::getenv("VEMUX_GIF_LAYOUT_SEEDS");
  return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 3;
}

// Stream files of the hostile streams, in seed order.
std::vector<std::filesystem::path> HostileStreams()
{
  const char* folder = std::getenv("VEMUX_GIF_FUZZ_STREAMS");
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder ? folder : VEMUX_GIF_FUZZ_FOLDER))
    if (entry.path().extension() == ".gif")
      paths.push_back(entry.path());
  auto seed = [](const std::filesystem::path& path) {
    const std::string name = path.stem().string();
    return std::strtoull(name.c_str() + name.find_last_of('-') + 1, nullptr, 10);
  };
  std::sort(paths.begin(), paths.end(), [&](const auto& a, const auto& b) { return seed(a) < seed(b); });
  return paths;
}

Outcome GifOracleTest::ExpectChannel2DrawsWhatTheDirectSubmitDraws(const std::vector<uint8_t>& given)
{
  const std::vector<uint8_t> stream = FinishLastTag(given);
  if (stream.empty())
  {
    ADD_FAILURE() << "an empty stream";
    return {};
  }
  ResetMachine();
  gs->TransferPackets(stream.data(), static_cast<uint32_t>(stream.size() / 16));
  const Outcome direct = Take();

  for (uint32_t seed = 1; seed <= LayoutSeeds(); seed++)
    for (int mode = 0; mode < 3; mode++)
      for (bool imt : {false, true})
        for (bool late : {false, true})
        {
          SCOPED_TRACE(testing::Message() << "seed " << seed << " mode " << mode << " imt " << imt
                                          << " late SIGNAL handler " << late);
          ResetMachine();
          m_late_signal_handler = late;
          eeHwRegister32(EeReg::GifStat) = imt ? 1u << 2 : 0;
          if (mode == 0)
            SendNormal(stream, seed);
          else if (mode == 1)
            SendChain(stream, seed);
          else
            SendMfifo(stream, seed);
          EXPECT_EQ(eeDmaChannel(kGif).CHCR & 0x100, 0u);
          const Outcome through = Take();
          EXPECT_TRUE(through.memory == direct.memory);
          EXPECT_EQ(through.draws, direct.draws);
        }
  return direct;
}

// The direct submit must draw something and fill local memory, or the comparison proves nothing.
void ExpectDrawn(const Outcome& direct)
{
  EXPECT_FALSE(direct.draws.empty());
  EXPECT_NE(std::count(direct.memory.begin(), direct.memory.end(), 0), static_cast<long>(direct.memory.size()));
}

TEST_F(GifOracleTest, Channel2DrawsWhatTheDirectSubmitDraws)
{
  ExpectDrawn(ExpectChannel2DrawsWhatTheDirectSubmitDraws(Stream()));
}

TEST_F(GifOracleTest, Channel2DrawsTheBridgeSceneAsTheDirectSubmitDoes)
{
  ExpectDrawn(ExpectChannel2DrawsWhatTheDirectSubmitDraws(ReadStream(VEMUX_BRIDGE_SCENE_GIF)));
}

// Tags that promise more or less data than follows, registers of every kind with edge values,
// SIGNAL, FINISH and LABEL among them, and transfers in every direction.
TEST_F(GifOracleTest, Channel2DrawsTheHostileStreamsAsTheDirectSubmitDoes)
{
  const std::vector<std::filesystem::path> paths = HostileStreams();
  ASSERT_FALSE(paths.empty());
  for (const std::filesystem::path& path : paths)
  {
    SCOPED_TRACE(path.string());
    ExpectChannel2DrawsWhatTheDirectSubmitDraws(ReadStream(path.c_str()));
  }
}

} // namespace
