// Colour conversion at every vector level against the independent conversion model's cases: the
// YCbCr to RGB32 table, and whole CSC and PACK commands (thresholds, dither, RGB16, INDX4) fed
// through the input port whole and a quadword at a time.
#include "CaseFile.h"
#include "IpuFixture.h"
#include "IpuLevels.h"

namespace {

TEST_F(IpuTest, ConversionMatchesTheModelForEveryTriple)
{
  CaseFile cases(IPU_CSC_CONVERT_CASES);
  ASSERT_FALSE(cases.Empty());
  ASSERT_EQ(cases.Tag(), "CSCV");
  ASSERT_EQ(cases.U32(), 1u);
  const uint32_t count = cases.U32();
  std::vector<std::vector<uint8_t>> inputs, outputs;
  for (uint32_t m = 0; m < count; m++)
  {
    inputs.push_back(cases.Bytes(384));
    outputs.push_back(cases.Bytes(1024));
  }
  for (const IpuLevel& level : AvailableIpuLevels())
  {
    SCOPED_TRACE(level.name);
    for (uint32_t m = 0; m < count; m++)
    {
      std::memcpy(&ipuDecoder.mb8, inputs[m].data(), 384);
      level.cscToRgb32();
      ASSERT_EQ(std::vector<uint8_t>(&ipuDecoder.rgb32[0][0], &ipuDecoder.rgb32[0][0] + 1024), outputs[m])
        << "macroblock " << m;
    }
  }
}

struct CommandCase
{
  std::string name;
  uint32_t command, th0, th1, dte, ofm;
  std::vector<uint8_t> table, input, output;
};

std::vector<CommandCase> ReadCommandCases()
{
  CaseFile cases(IPU_CSC_COMMAND_CASES);
  std::vector<CommandCase> all;
  if (cases.Empty() || cases.Tag() != "CSCC" || cases.U32() != 1)
    return all;
  const uint32_t count = cases.U32();
  for (uint32_t i = 0; i < count; i++)
  {
    CommandCase c;
    c.name = cases.Text(cases.U32());
    c.command = cases.U32();
    c.th0 = cases.U32();
    c.th1 = cases.U32();
    c.dte = cases.U32();
    c.ofm = cases.U32();
    c.table = cases.Bytes(32);
    c.input = cases.Bytes(cases.U32());
    c.output = cases.Bytes(cases.U32());
    all.push_back(std::move(c));
  }
  return all;
}

TEST_F(IpuTest, CscAndPackCommandsMatchTheModelWholeAndSplit)
{
  const std::vector<CommandCase> cases = ReadCommandCases();
  ASSERT_FALSE(cases.empty());
  for (const IpuLevel& level : AvailableIpuLevels())
  {
    for (const CommandCase& c : cases)
    {
      for (bool split : {false, true})
      {
        SCOPED_TRACE(std::string(level.name) + ": " + c.name + (split ? ", a quadword at a time" : ""));
        SetUp();
        ipuWorker = level.worker;
        Write32(IpuReg::Cmd, (kIpuSetth << 28) | c.th0 | (c.th1 << 16));
        PushBytes(c.table);
        Write32(IpuReg::Cmd, kIpuSetvq << 28);
        ASSERT_FALSE(Busy());
        Write32(IpuReg::Cmd, (c.command << 28) | (c.ofm << 27) | (c.dte << 26) | 1);
        std::vector<uint8_t> out;
        size_t fed = 0;
        for (int step = 0; step < 10000 && Busy(); step++)
        {
          const size_t room = 16 * (8 - (Read32(IpuReg::Ctrl) & 0xF));
          const size_t n = std::min(split ? std::min<size_t>(16, room) : room, c.input.size() - fed);
          PushBytes({c.input.begin() + static_cast<ptrdiff_t>(fed), c.input.begin() + static_cast<ptrdiff_t>(fed + n)});
          fed += n;
          ipuProcessEvent();
          while (ipuCtrl() & IpuCtrl::OfcMask)
          {
            const u128 q = ReadOutPort();
            out.insert(out.end(), q.u8, q.u8 + 16);
          }
        }
        EXPECT_FALSE(Busy());
        EXPECT_TRUE(TakeIpuInterrupt());
        EXPECT_EQ(out, c.output);
      }
    }
  }
}

TEST_F(IpuTest, CscOfTwoMacroblocksSendsBothAndInterruptsOnce)
{
  std::vector<uint8_t> input(2 * 384, 128);
  Write32(IpuReg::Cmd, (kIpuCsc << 28) | 2);
  size_t fed = 0, received = 0;
  int interrupts = 0;
  for (int step = 0; step < 1000 && Busy(); step++)
  {
    const size_t n = std::min<size_t>(16 * (8 - (Read32(IpuReg::Ctrl) & 0xF)), input.size() - fed);
    PushBytes({input.begin() + static_cast<ptrdiff_t>(fed), input.begin() + static_cast<ptrdiff_t>(fed + n)});
    fed += n;
    ipuProcessEvent();
    interrupts += TakeIpuInterrupt();
    for (; ipuCtrl() & IpuCtrl::OfcMask; received++)
      ReadOutPort();
  }
  EXPECT_FALSE(Busy());
  EXPECT_EQ(received, 128u);
  EXPECT_EQ(interrupts, 1);
  // MBC 0 ends at once.
  Write32(IpuReg::Cmd, kIpuPack << 28);
  EXPECT_FALSE(Busy());
  EXPECT_TRUE(TakeIpuInterrupt());
}

} // namespace
