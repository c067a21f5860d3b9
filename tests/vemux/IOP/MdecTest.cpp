// The PS1 MDEC through its registers and DMA channels 0 and 1 on the IOP bus: the transfer cases
// of the floating-point model (scripts/fixtures/iop/mdec-cases.py) within their tolerances, then
// transfers larger than the buffers and coded data without end codes.
#include "IopTestMachine.h"

#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopPs1Devices.h"
#include "vemux/IOP/Mdec.h"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCommand = 0x1F801820;
constexpr uint32_t kControl = 0x1F801824;
constexpr uint32_t kInput = 0x40000;
constexpr uint32_t kOutput = 0x100000;

class MdecTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
    Iop::SetLinks(&devices);
    mdecReset();
    // Channels 0 and 1 raise their flags under the master enable.
    iopHwWrite32(0x10F4, 0x00830000);
  }

  // A block count and size whose product is `words`.
  static uint32_t Bcr(uint32_t words)
  {
    if (words == 0)
      return 0;
    for (uint32_t size = 1; size <= 0xFFFF; size++)
    {
      if (words % size == 0 && words / size <= 0xFFFF)
        return (words / size) << 16 | size;
    }
    return 0;
  }

  static void Start(uint32_t channel, uint32_t madr, uint32_t bcr, uint32_t chcr)
  {
    const uint32_t base = 0x1F801080 + 16 * channel;
    iopWriteMem32(base, madr);
    iopWriteMem32(base + 4, bcr);
    iopWriteMem32(base + 8, chcr);
  }

  static void Input(const std::vector<uint32_t>& words)
  {
    for (size_t i = 0; i < words.size(); i++)
      iopWriteMem32(kInput + 4 * static_cast<uint32_t>(i), words[i]);
    Start(0, kInput, Bcr(static_cast<uint32_t>(words.size())), 0x01000201);
  }

  static void Output(uint32_t words) { Start(1, kOutput, Bcr(words), 0x01000200); }

  static bool Busy(uint32_t channel) { return (iopReadMem32(0x1F801088 + 16 * channel) >> 24) & 1; }

  IopPs1DeviceLinks devices;
};

// How far the delivered word is from the expected one, channel by channel.
uint32_t Distance(uint32_t got, uint32_t want, int form, std::string* why)
{
  uint32_t worst = 0;
  if (form == 24)
  {
    for (int b = 0; b < 4; b++)
      worst = std::max<uint32_t>(worst, std::abs(static_cast<int>((got >> (8 * b)) & 0xFF) - static_cast<int>((want >> (8 * b)) & 0xFF)));
    return worst;
  }
  for (int half = 0; half < 2; half++)
  {
    const uint32_t g = (got >> (16 * half)) & 0xFFFF;
    const uint32_t w = (want >> (16 * half)) & 0xFFFF;
    if ((g ^ w) & 0x8000)
      *why = "bit 15 differs";
    for (int field = 0; field < 3; field++)
      worst = std::max<uint32_t>(worst, std::abs(static_cast<int>((g >> (5 * field)) & 0x1F) - static_cast<int>((w >> (5 * field)) & 0x1F)));
  }
  return worst;
}

TEST_F(MdecTest, TransfersMatchTheModel)
{
  std::ifstream file(IOP_MDEC_CASES);
  ASSERT_TRUE(file) << IOP_MDEC_CASES;
  std::string line;
  std::string name;
  int cases = 0;
  int failed_transfers = 0;
  while (std::getline(file, line))
  {
    std::istringstream fields(line);
    std::string step;
    if (!(fields >> step) || step[0] == '#')
      continue;
    if (step == "case")
    {
      fields >> name;
      cases++;
    }
    else if (step == "command")
    {
      uint32_t word;
      fields >> std::hex >> word;
      iopWriteMem32(kCommand, word);
    }
    else if (step == "dma0")
    {
      uint32_t count;
      fields >> std::dec >> count;
      std::vector<uint32_t> words(count);
      for (uint32_t& w : words)
        fields >> std::hex >> w;
      ASSERT_TRUE(fields) << name << ": " << line.substr(0, 60);
      Input(words);
      EXPECT_FALSE(Busy(0)) << name;
    }
    else if (step == "dma1")
    {
      int form;
      uint32_t tolerance;
      uint32_t count;
      fields >> std::dec >> form >> tolerance >> count;
      std::vector<uint32_t> want(count);
      for (uint32_t& w : want)
        fields >> std::hex >> w;
      ASSERT_TRUE(fields) << name << ": " << line.substr(0, 60);
      for (uint32_t i = 0; i < count + 8; i++)
        iopWriteMem32(kOutput + 4 * i, 0xDEADBEEF);
      Output(count);
      EXPECT_FALSE(Busy(1)) << name;
      std::string report;
      for (uint32_t i = 0; i < count && report.empty(); i++)
      {
        std::string why;
        const uint32_t got = iopReadMem32(kOutput + 4 * i);
        if (Distance(got, want[i], form, &why) > tolerance || !why.empty())
          report = fmt::format("word {}: {:08X}, model {:08X} (tolerance {}) {}", i, got, want[i], tolerance, why);
      }
      // The transfer writes its words and no more.
      if (report.empty() && iopReadMem32(kOutput + 4 * count) != 0xDEADBEEF)
        report = "wrote past the transfer";
      if (!report.empty() && failed_transfers++ < 10)
        ADD_FAILURE() << name << ": " << report;
    }
  }
  EXPECT_GT(cases, 60);
  EXPECT_EQ(failed_transfers, 0);
}

TEST_F(MdecTest, StatusReadsZeroAndTheCommandReadsBack)
{
  EXPECT_EQ(iopReadMem32(kControl), 0u);
  iopWriteMem32(kCommand, 0x3A000034);
  EXPECT_EQ(iopReadMem32(kCommand), 0x3A000034u);
  iopWriteMem32(kControl, 0x80000000);
  EXPECT_EQ(iopReadMem32(kControl), 0u);
  // Other CHCR values leave the channels untouched.
  Start(0, kInput, 1 << 16 | 1, 0x01000200);
  EXPECT_TRUE(Busy(0));
}

TEST_F(MdecTest, OversizeTransfersAreClippedToTheBuffers)
{
  // 8 MiB of RAM for the largest transfers; a 0x1000-by-0x200 input is twice the buffer.
  ResetMemory(true);
  iopWriteMem32(kCommand, 0x30000000);
  Start(0, 0, 0x10000200, 0x01000201);
  EXPECT_FALSE(Busy(0));
  EXPECT_NE(iopHwRead32(0x10F4) & (1u << 24), 0u);
  // All zero input: DC-only blocks of 0, so every pixel is 128 grey; the output is clipped too.
  iopWriteMem32(kCommand, 0x38000000);
  Start(1, 0x200000, 0x10000200, 0x01000200);
  EXPECT_FALSE(Busy(1));
  EXPECT_EQ(iopReadMem32(0x200000), 0x42104210u);
  EXPECT_EQ(iopReadMem32(0x200000 + 4 * (kMdecBufferWords - 1)), 0x42104210u);
  // Nothing beyond the buffer's worth reached RAM.
  EXPECT_EQ(iopReadMem32(0x200000 + 4 * kMdecBufferWords), 0u);
}

TEST_F(MdecTest, CodesWithoutEndCodesStopAtTheEndOfTheInput)
{
  ResetMemory(true);
  // A whole buffer of coefficient codes with run 0 and no end code: each block takes 64 codes,
  // and the decoder reaches the end of the buffer and stops there.
  for (uint32_t i = 0; i < kMdecBufferWords; i++)
    iopWriteMem32(4 * i, 0x00010001);
  iopWriteMem32(kCommand, 0x30000000);
  Start(0, 0, 0x10000100, 0x01000201);
  iopWriteMem32(kCommand, 0x38000000);
  Start(1, 0x400000, 0x10000100, 0x01000200);
  EXPECT_FALSE(Busy(1));
  // Past the end every block is empty: the last macroblocks are plain grey.
  EXPECT_EQ(iopReadMem32(0x400000 + 4 * (kMdecBufferWords - 1)), 0x42104210u);
}

TEST_F(MdecTest, NegativeBlockProductLeavesTheChannelBusy)
{
  // 0xFFFF x 0xFFFF is negative as a signed 32-bit product.
  Start(1, kOutput, 0xFFFFFFFF, 0x01000200);
  EXPECT_TRUE(Busy(1));
  Start(0, kInput, 0xFFFFFFFF, 0x01000201);
  EXPECT_TRUE(Busy(0));
}

} // namespace
