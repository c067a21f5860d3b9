// The GTE through the IOP interpreter: the runner program (assembled for MIPS I) loads a register
// file with CTC2, MTC2 and LWC2, runs one command word and stores the registers with MFC2, SWC2
// and CFC2. The cases and their expected registers come from the plain command model
// (scripts/fixtures/iop/gte-cases.py); the register rules of the transfers are checked on their own.
#include "IopTestMachine.h"

#include "vemux/IOP/Gte.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopPs1Devices.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/State/SaveState.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStart = 0x10000;
constexpr uint32_t kControlIn = 0x20000;
constexpr uint32_t kDataIn = 0x20080;
constexpr uint32_t kDataOut = 0x20100;
constexpr uint32_t kControlOut = 0x20180;
constexpr uint32_t kRtps = 0x4A180001;

const char* const kDataNames[32] = {"VXY0", "VZ0",  "VXY1", "VZ1",  "VXY2", "VZ2",  "RGBC", "OTZ",
                                    "IR0",  "IR1",  "IR2",  "IR3",  "SXY0", "SXY1", "SXY2", "SXYP",
                                    "SZ0",  "SZ1",  "SZ2",  "SZ3",  "RGB0", "RGB1", "RGB2", "RES1",
                                    "MAC0", "MAC1", "MAC2", "MAC3", "IRGB", "ORGB", "LZCS", "LZCR"};

struct GteCase
{
  std::string mnemonic;
  uint32_t word;
  std::array<uint32_t, 32> dataIn, controlIn, dataOut, controlOut;
};

std::vector<GteCase> ReadCases(const std::string& path, std::string* error)
{
  std::ifstream file(path);
  if (!file)
  {
    *error = "cannot read " + path;
    return {};
  }
  std::vector<GteCase> cases;
  std::string line;
  while (std::getline(file, line))
  {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    GteCase c;
    fields >> c.mnemonic >> std::hex >> c.word;
    for (auto* table : {&c.dataIn, &c.controlIn, &c.dataOut, &c.controlOut})
      for (uint32_t& word : *table)
        fields >> word;
    if (!fields)
    {
      *error = "bad case line: " + line.substr(0, 80);
      return {};
    }
    cases.push_back(c);
  }
  return cases;
}

class GteTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
    Iop::SetLinks(&devices);
    std::string error;
    runner = ReadFileBytes(std::string(IOP_FIXTURES_DIR) + "/gte-runner.bin", &error);
    ASSERT_FALSE(runner.empty()) << error;
    // The assembler's "cop2 0x0180001" is RTPS: the slot each case's word goes into.
    for (uint32_t offset = 0; offset + 4 <= runner.size(); offset += 4)
    {
      uint32_t word;
      std::memcpy(&word, runner.data() + offset, 4);
      if (word == kRtps)
        commandOffsets.push_back(offset);
    }
    ASSERT_EQ(commandOffsets.size(), 1u);
  }

  // Runs `word` on the register file; false when the program did not reach its break.
  bool Run(uint32_t word, const std::array<uint32_t, 32>& data, const std::array<uint32_t, 32>& control)
  {
    std::memcpy(runner.data() + commandOffsets[0], &word, 4);
    for (uint32_t i = 0; i < 32; i++)
    {
      iopWriteMem32(kControlIn + 4 * i, control[i]);
      iopWriteMem32(kDataIn + 4 * i, data[i]);
    }
    return RunIopProgram(runner, kStart, 4);
  }

  IopPs1DeviceLinks devices;
  std::vector<uint8_t> runner;
  std::vector<uint32_t> commandOffsets;
};

TEST_F(GteTest, CommandsMatchTheModel)
{
  std::string error;
  const std::vector<GteCase> cases = ReadCases(IOP_GTE_CASES, &error);
  ASSERT_FALSE(cases.empty()) << error;
  std::map<std::string, int> failures;
  for (const GteCase& c : cases)
  {
    ASSERT_TRUE(Run(c.word, c.dataIn, c.controlIn)) << c.mnemonic;
    std::string diff;
    for (uint32_t i = 0; i < 32; i++)
    {
      const uint32_t data = iopReadMem32(kDataOut + 4 * i);
      const uint32_t control = iopReadMem32(kControlOut + 4 * i);
      if (data != c.dataOut[i])
        diff += fmt::format(" {}={:08X} (model {:08X})", kDataNames[i], data, c.dataOut[i]);
      if (control != c.controlOut[i])
        diff += fmt::format(" control{}={:08X} (model {:08X})", i, control, c.controlOut[i]);
    }
    if (!diff.empty() && failures[c.mnemonic]++ < 3)
      ADD_FAILURE() << fmt::format("{} {:08X}:{}", c.mnemonic, c.word, diff);
  }
  for (const auto& [mnemonic, count] : failures)
    EXPECT_EQ(count, 0) << mnemonic << " cases that differ from the model";
}

// The transfers' own register rules, through the same instructions: NCLIP changes only MAC0 and
// FLAG, so the other registers come back as the transfers left them.
TEST_F(GteTest, TransfersExtendAndComputeAsTheRegistersSay)
{
  std::array<uint32_t, 32> data{};
  std::array<uint32_t, 32> control{};
  for (uint32_t i = 0; i < 32; i++)
    data[i] = 0x12348765 + i;
  data[9] = 0x0000FFFF;
  data[10] = 0xABCD1234;
  data[11] = 0xFFFF0F80;
  data[30] = 0x80000000;
  control[26] = 0xABCD8100;
  control[31] = 0xFFFFFFFF;
  ASSERT_TRUE(Run(0x4A000006, data, control));
  const auto out = [](uint32_t i) { return iopReadMem32(kDataOut + 4 * i); };
  // IR words sign-extend their low half, SZ words zero-extend it.
  EXPECT_EQ(out(9), 0xFFFFFFFFu);
  EXPECT_EQ(out(10), 0x00001234u);
  EXPECT_EQ(out(11), 0x00000F80u);
  EXPECT_EQ(out(17), (0x12348765u + 17) & 0xFFFF);
  // ORGB is computed from the IR words with no clamp: IR1 = -1 gives 31.
  EXPECT_EQ(out(29), 31u | ((0x1234u >> 7) & 0x1F) << 5 | ((0xF80u >> 7) & 0x1F) << 10);
  // LZCS keeps its word; the plain registers keep theirs.
  EXPECT_EQ(out(30), 0x80000000u);
  EXPECT_EQ(out(23), 0x12348765u + 23);
  // CTC2 stores whole words, H's upper half included; NCLIP leaves FLAG 0.
  EXPECT_EQ(iopReadMem32(kControlOut + 4 * 26), 0xABCD8100u);
  EXPECT_EQ(iopReadMem32(kControlOut + 4 * 31), 0u);
}

struct RegisterCase
{
  uint32_t index;
  uint32_t written;
  uint32_t read;
};

TEST_F(GteTest, DataRegisterWritesAndReads)
{
  const RegisterCase cases[] = {
    {9, 0x00017FFF, 0x00007FFF},  {9, 0x00018000, 0xFFFF8000}, {17, 0xFFFF8000, 0x00008000},
    {30, 0, 32},                  {30, 0xFFFFFFFF, 32},        {30, 1, 31},
    {30, 0x80000000, 1},          {30, 0x00FF0000, 8},         {28, 0x7FFF, 0x7FFF},
  };
  for (const RegisterCase& c : cases)
  {
    SCOPED_TRACE(c.index);
    gteWriteData(c.index, c.written);
    const uint32_t read_index = c.index == 30 ? 31 : c.index == 28 ? 29 : c.index;
    EXPECT_EQ(gteReadData(read_index), c.read);
  }
  // IRGB sets IR1-IR3 to 0xF80 each.
  gteWriteData(28, 0x7FFF);
  for (uint32_t i = 9; i <= 11; i++)
    EXPECT_EQ(gteReadData(i), 0xF80u);
  // SXYP pushes the screen FIFO; SXY2 alone does not.
  gteWriteData(12, 1);
  gteWriteData(13, 2);
  gteWriteData(14, 3);
  gteWriteData(14, 4);
  EXPECT_EQ(gteReadData(12), 1u);
  gteWriteData(15, 5);
  EXPECT_EQ(gteReadData(12), 2u);
  EXPECT_EQ(gteReadData(13), 4u);
  EXPECT_EQ(gteReadData(14), 5u);
  // MFC2 to register 0 changes nothing, not even ORGB.
  iopCpuRegs.gteData[29] = 0x1234;
  iopCpuRegs.code = 0x4800E800; // mfc2 $0, $29
  Gte::MFC2();
  EXPECT_EQ(iopCpuRegs.gteData[29], 0x1234u);
  EXPECT_EQ(iopCpuRegs.gpr[0], 0u);
}

// The GTE registers travel with the IOP register file in a save state.
TEST_F(GteTest, RegistersRoundTripThroughASaveState)
{
  for (uint32_t i = 0; i < 32; i++)
  {
    iopCpuRegs.gteData[i] = 0x01010101u * i + 0x89ABCDEF;
    iopCpuRegs.gteControl[i] = 0x10203040u ^ (i << 24);
  }
  const IopCpuRegisters saved = iopCpuRegs;
  std::vector<uint8_t> data;
  memSavingState saver(data);
  ASSERT_TRUE(iopFreezeCpuRegisters(saver));
  std::memset(iopCpuRegs.gteData, 0, sizeof(iopCpuRegs.gteData));
  std::memset(iopCpuRegs.gteControl, 0, sizeof(iopCpuRegs.gteControl));
  memLoadingState loader(data);
  ASSERT_TRUE(iopFreezeCpuRegisters(loader));
  EXPECT_EQ(std::memcmp(iopCpuRegs.gteData, saved.gteData, sizeof(saved.gteData)), 0);
  EXPECT_EQ(std::memcmp(iopCpuRegs.gteControl, saved.gteControl, sizeof(saved.gteControl)), 0);
}

} // namespace
