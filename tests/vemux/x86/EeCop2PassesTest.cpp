// The COP2 passes on hand-written blocks in EE memory: which records get which VU0 hints.
#include "EeAnalysisSupport.h"

#include "common/Error.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kVadd = 0x4BE31068;      // VADD.xyzw vf1, vf2, vf3
constexpr uint32_t kVmul = 0x4BE6292A;      // VMUL.xyzw vf4, vf5, vf6
constexpr uint32_t kCfc2Status = 0x48428000; // CFC2 v0, vi16
constexpr uint32_t kCfc2Clip = 0x48429000;   // CFC2 v0, vi18
constexpr uint32_t kCtc2Status = 0x48C28000; // CTC2 v0, vi16
constexpr uint32_t kQmfc2I = 0x48220801;     // QMFC2.I v0, vf1
constexpr uint32_t kQmfc2 = 0x48220800;      // QMFC2 v0, vf1
constexpr uint32_t kVcallms = 0x4A000838;    // VCALLMS 0x100
constexpr uint32_t kSw = 0xAC820000;         // SW v0, 0(a0)
constexpr uint32_t kVclip = 0x4BC209FF;      // VCLIPw.xyz vf1, vf2w
constexpr uint32_t kVdiv = 0x4A820BBC;       // VDIV Q, vf1x, vf2y
constexpr uint32_t kNop = 0;

constexpr uint32_t kBlock = 0x80100000;

class EeCop2Passes : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Error error;
    ASSERT_TRUE(eeReserveMachineMemory(&error)) << error.description;
    eeResetMemory();
  }
  void TearDown() override
  {
    g_emulator_config.Gamefixes.FullVU0Sync = false;
    eeReleaseMachineMemory();
  }

  // The info words the pass leaves on the block's records, after the usage rules.
  std::vector<uint16_t> Run(R5900::AnalysisPass& pass, const std::vector<uint32_t>& words)
  {
    std::memcpy(vtlbPhysicalToHost(kBlock & 0x1FFFFFFF), words.data(), words.size() * 4);
    std::vector<EeInstUsage> records = AnalyseBlock(words);
    pass.Apply(kBlock, kBlock + static_cast<uint32_t>(words.size()) * 4, &records[1]);
    std::vector<uint16_t> info;
    for (size_t k = 1; k < records.size(); k++)
      info.push_back(records[k].info);
    EXPECT_EQ(records[0].info, 0);
    return info;
  }
};

struct Case
{
  const char* what;
  std::vector<uint32_t> words;
  std::vector<uint16_t> info;
};

} // namespace

TEST_F(EeCop2Passes, FlagHackMarksTheWritersWhoseFlagsAreRead)
{
  const Case cases[] = {
    // First status writer 0x0100, status read at the CFC2 0x0600, MAC at the block end 0x0800: a
    // commit does not forget the writer.
    {"a status writer and a reader", {kVadd, kCfc2Status}, {0x0F00, 0}},
    {"a status writer without a reader: the block end reads every flag", {kVadd}, {0x0F00}},
    {"two writers: only the second is committed", {kVadd, kVmul}, {0x0100, 0x0E00}},
    {"a reader between two writers normalises the first", {kVadd, kCfc2Status, kVmul}, {0x0700, 0, 0x0F00}},
    // The CTC2 commits the first writer; up to the CFC2 it looks ahead to, the status counts as
    // read.
    {"a CTC2 to the status flag", {kVadd, kCtc2Status, kVmul, kCfc2Status}, {0x0700, 0, 0x0F00, 0}},
    {"every clip writer, and a CFC2 of the clip flag", {kVclip, kCfc2Clip, kVclip}, {0x1000, 0, 0x1000}},
    {"the divider's status is always read", {kVdiv, kVadd}, {0x0500, 0x0E00}},
    {"a store commits every flag", {kVadd, kSw, kVmul}, {0x0F00, 0, 0x0F00}},
    {"a VCALLMS commits every flag", {kVadd, kVcallms, kNop}, {0x0F00, 0, 0}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    R5900::COP2FlagHackPass pass;
    EXPECT_EQ(Run(pass, c.words), c.info);
  }
}

TEST_F(EeCop2Passes, MicroFinishMarksWhereVu0IsSynchronised)
{
  const Case cases[] = {
    {"an interlocked QMFC2.I synchronises", {kQmfc2I, kNop}, {0xA000, 0}},
    {"the first macro instruction finishes the micro program", {kVadd, kVmul}, {0xC000, 0}},
    {"a store between two macro instructions", {kVadd, kSw, kVmul}, {0xC000, 0x8000, 0xC000}},
    {"a plain move before a macro instruction finishes", {kQmfc2, kVadd}, {0xC000, 0}},
    {"a plain move before a VCALLMS synchronises", {kQmfc2, kVcallms}, {0xA000, 0x8000}},
    {"a VCALLMS releases the VF registers", {kVcallms, kVadd}, {0x8000, 0xC000}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    R5900::COP2MicroFinishPass pass;
    EXPECT_EQ(Run(pass, c.words), c.info);
  }
  // With the full synchronisation fix the block counts as interlocked: a move before a macro
  // instruction synchronises instead of finishing the micro program.
  g_emulator_config.Gamefixes.FullVU0Sync = true;
  R5900::COP2MicroFinishPass pass;
  EXPECT_EQ(Run(pass, {kQmfc2, kVadd, kQmfc2}), (std::vector<uint16_t>{0xA000, 0xC000, 0}));
}

TEST(EeCop2FlagWrites, MacroInstructionsByTheirFlags)
{
  struct FlagCase
  {
    uint32_t word, flags;
  };
  const FlagCase cases[] = {
    {kVadd, 3}, {kVmul, 3}, {kVclip, 4}, {kVdiv, 1}, {kVcallms, 0},
    {0x4A0002FF, 0}, // VNOP
    {0x4BE112BC, 3}, // VADDA.xyzw ACC, vf1, vf2
    {0x4BE111FD, 0}, // VABS.xyzw vf1, vf2
    {0x4BE0105F, 0}, // VMINIi.xyzw vf1, vf2, I
    {kCfc2Status, 0}, {kSw, 0}, {0xFFFFFFFF, 0},
  };
  for (const FlagCase& c : cases)
    EXPECT_EQ(eeCop2FlagWrites(c.word), c.flags) << std::hex << c.word;
}
