// Channels 8 and 9 against the cases of the plain scratchpad channel model: normal, chain and
// interleave transfers between RAM, the scratchpad, the VU data memories and the zero areas, with
// D_SQWC, the MFIFO ring and D_STADR. Every copied quadword, every event delay, the registers at the
// end and the messages must equal the model's; nothing else in memory may change.
#include "DmaMachineFixture.h"

#include "common/CaseReader.h"
#include "common/LogRecorder.h"
#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/SprDma.h"

#include <string>
#include <vector>

namespace {

enum Region : uint32_t
{
  kRam,
  kScratchpad,
  kVu1Data,
  kVu0Data,
  kZeroRead,
  kZeroWrite,
  kRegionCount
};

constexpr int32_t kAnyDelay = INT32_MIN;
constexpr uint32_t kLogDmaError = 1;
constexpr uint32_t kLogTagBusError = 2;
constexpr uint32_t kLogInterleaveOutside = 4;

struct Quadword
{
  uint32_t region, offset, words[4];
};

struct Copy
{
  uint32_t fromRegion, fromOffset, toRegion, toOffset;
};

struct SprCase
{
  std::string name;
  uint32_t channel;
  uint32_t before[10];
  std::vector<Quadword> preload;
  std::vector<Copy> copies;
  std::vector<int32_t> delays;
  uint32_t after[7];
  uint32_t logs;
};

std::vector<SprCase> LoadCases()
{
  CaseReader in(SPR_DMA_CASES);
  char magic[4];
  in.Bytes(magic, 4);
  const uint32_t version = in.Word();
  const uint32_t count = in.Word();
  std::vector<SprCase> cases;
  if (!in.Ok() || std::memcmp(magic, "SPRD", 4) != 0 || version != 1)
    return cases;
  for (uint32_t i = 0; i < count && in.Ok(); i++)
  {
    SprCase c;
    const std::vector<uint8_t> name = in.Block(in.Word());
    c.name.assign(name.begin(), name.end());
    c.channel = in.Word();
    for (uint32_t& word : c.before)
      word = in.Word();
    c.preload.resize(in.Word());
    for (Quadword& q : c.preload)
    {
      q.region = in.Word();
      q.offset = in.Word();
      for (uint32_t& word : q.words)
        word = in.Word();
    }
    c.copies.resize(in.Word());
    for (Copy& copy : c.copies)
      copy = {in.Word(), in.Word(), in.Word(), in.Word()};
    c.delays.resize(in.Word());
    for (int32_t& delay : c.delays)
      delay = static_cast<int32_t>(in.Word());
    for (uint32_t& word : c.after)
      word = in.Word();
    c.logs = in.Word();
    cases.push_back(std::move(c));
  }
  if (!in.Ok())
    cases.clear();
  return cases;
}

class SprModelTest : public DmaMachineTest
{
protected:
  void SetUp() override
  {
    DmaMachineTest::SetUp();
    m_regions[kRam] = eeMemBase;
    m_regions[kScratchpad] = eeMemBase + kEeScratchpadOffset;
    m_regions[kVu1Data] = vuMemory(kVu1DataOffset);
    m_regions[kVu0Data] = vuMemory(kVu0DataOffset);
    m_regions[kZeroRead] = eeMemBase + kEeZeroReadOffset;
    m_regions[kZeroWrite] = eeMemBase + kEeZeroWriteOffset;
    for (uint32_t r = kRam; r <= kVu0Data; r++)
    {
      m_expected[r].resize(kSizes[r]);
      Fill(r);
    }
  }

  // Writes the registers, starts the channel and runs its event until it ends; the delays.
  std::vector<int32_t> Run(const SprCase& c)
  {
    const uint32_t base = c.channel == 8 ? 0x1000D000 : 0x1000D400;
    const uint32_t* b = c.before;
    eeHwRegister32(EeReg::DmacStat) = 0;
    WriteDmaRegister(EeReg::DmacCtrl, b[5]);
    WriteDmaRegister(0x1000E030, b[6]);
    WriteDmaRegister(0x1000E050, b[7]);
    WriteDmaRegister(0x1000E040, b[8]);
    WriteDmaRegister(0x1000E060, b[9]);
    WriteDmaRegister(base + 0x10, b[1]);
    WriteDmaRegister(base + 0x20, b[2]);
    WriteDmaRegister(base + 0x80, b[3]);
    WriteDmaRegister(base + 0x30, b[4]);
    WriteDmaRegister(base, b[0]);
    const int32_t id = c.channel == 8 ? kEeEventScratchpadOutDma : kEeEventScratchpadInDma;
    return RunEvent(id, eeEventHandlers[id], 10000);
  }

  uint8_t* Place(uint32_t region, uint32_t offset) const { return m_regions[region] + offset; }
  uint8_t* ExpectedPlace(uint32_t region, uint32_t offset) { return m_expected[region].data() + offset; }

  void Preload(const SprCase& c)
  {
    for (const Quadword& q : c.preload)
    {
      std::memcpy(Place(q.region, q.offset), q.words, 16);
      std::memcpy(ExpectedPlace(q.region, q.offset), q.words, 16);
    }
  }

  void ApplyCopies(const SprCase& c)
  {
    static const uint8_t zeros[16] = {};
    for (const Copy& copy : c.copies)
    {
      if (copy.toRegion == kZeroWrite)
        continue;
      const uint8_t* from = copy.fromRegion == kZeroRead ? zeros : ExpectedPlace(copy.fromRegion, copy.fromOffset);
      std::memmove(ExpectedPlace(copy.toRegion, copy.toOffset), from, 16);
    }
  }

  // The first quadword of a region that differs from the expected picture, or -1.
  int64_t FirstDifference(uint32_t region)
  {
    if (std::memcmp(m_regions[region], m_expected[region].data(), kSizes[region]) == 0)
      return -1;
    for (uint32_t offset = 0; offset < kSizes[region]; offset += 16)
    {
      if (std::memcmp(m_regions[region] + offset, m_expected[region].data() + offset, 16) != 0)
        return offset;
    }
    return -1;
  }

  // Puts the pattern back where the case wrote, or everywhere after a failure.
  void Restore(const SprCase& c, bool everywhere)
  {
    if (everywhere)
    {
      for (uint32_t r = kRam; r <= kVu0Data; r++)
        Fill(r);
      return;
    }
    for (const Quadword& q : c.preload)
      FillQuadword(q.region, q.offset);
    for (const Copy& copy : c.copies)
      FillQuadword(copy.toRegion, copy.toOffset);
  }

  static constexpr uint32_t kSizes[kRegionCount] = {0x2000000, 0x4000, 0x4000, 0x1000, 0x100000, 0x100000};

private:
  static uint32_t Pattern(uint32_t region, uint32_t offset) { return ((region + 1) << 28) | (offset >> 2); }

  void FillQuadword(uint32_t region, uint32_t offset)
  {
    if (region > kVu0Data)
      return;
    for (uint32_t i = 0; i < 16; i += 4)
    {
      const uint32_t word = Pattern(region, offset + i);
      std::memcpy(Place(region, offset + i), &word, 4);
      std::memcpy(ExpectedPlace(region, offset + i), &word, 4);
    }
  }

  void Fill(uint32_t region)
  {
    for (uint32_t offset = 0; offset < kSizes[region]; offset += 4)
    {
      const uint32_t word = Pattern(region, offset);
      std::memcpy(Place(region, offset), &word, 4);
    }
    std::memcpy(m_expected[region].data(), m_regions[region], kSizes[region]);
  }

  uint8_t* m_regions[kRegionCount] = {};
  std::vector<uint8_t> m_expected[kRegionCount];
};

bool Logged(const std::string& text, const char* message)
{
  return text.find(message) != std::string::npos;
}

TEST_F(SprModelTest, ChannelsCopyWhatTheModelCopies)
{
  const std::vector<SprCase> cases = LoadCases();
  ASSERT_GT(cases.size(), 100u) << "no cases in " << SPR_DMA_CASES;
  const char* kRegisterNames[7] = {"CHCR", "MADR", "QWC", "SADR", "TADR", "D_STADR", "D_STAT"};
  for (const SprCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    Preload(c);
    ApplyCopies(c);
    std::vector<int32_t> delays;
    std::string text;
    {
      LogRecorder log(4);
      delays = Run(c);
      text = log.Text();
    }
    bool failed = false;
    const uint32_t base = c.channel == 8 ? 0x1000D000 : 0x1000D400;
    const uint32_t after[7] = {eeHwRegister32(base), eeHwRegister32(base + 0x10), eeHwRegister32(base + 0x20),
                               eeHwRegister32(base + 0x80), eeHwRegister32(base + 0x30), eeHwRegister32(0x1000E060),
                               eeHwRegister32(EeReg::DmacStat)};
    for (int i = 0; i < 7; i++)
    {
      EXPECT_EQ(after[i], c.after[i]) << kRegisterNames[i];
      failed |= after[i] != c.after[i];
    }
    EXPECT_EQ(delays.size(), c.delays.size());
    for (size_t i = 0; i < std::min(delays.size(), c.delays.size()); i++)
    {
      if (c.delays[i] != kAnyDelay)
      {
        EXPECT_EQ(delays[i], c.delays[i]) << "scheduling " << i;
      }
    }
    for (uint32_t r = kRam; r <= kVu0Data; r++)
    {
      const int64_t at = FirstDifference(r);
      EXPECT_EQ(at, -1) << "region " << r << " differs at offset 0x" << std::hex << at;
      failed |= at != -1;
    }
    EXPECT_EQ(Logged(text, "*VEMUX*: DMA error"), (c.logs & kLogDmaError) != 0) << text;
    EXPECT_EQ(Logged(text, "SPR1 Tag BUSERR"), (c.logs & kLogTagBusError) != 0) << text;
    EXPECT_EQ(Logged(text, "Interleave on SPR0 going outside of SPR memory"), (c.logs & kLogInterleaveOutside) != 0)
      << text;
    Restore(c, failed);
    if (::testing::Test::HasFailure())
      break;
  }
}

} // namespace
