// The IOP recompiler's provider and block compiler on hand-made programs: the RAM mirrors share
// compiled code, jumps to where no code can be stop the machine, the budget and both clock modes
// charge what the interpreter charges, idle loops are skipped as running them would take, long
// straight code is cut at page boundaries, a full code area starts over, and code cleared
// directly, by a guest store through any segment or RAM mirror or by IOP DMA is compiled anew, also
// behind a linked jump to a mirror.
#include "IopRecTestSupport.h"

#include "vemux/x86/IOP/IopRecompiler.h"

#include "common/LogRecorder.h"
#include "vemux/Config/Config.h"
#include "vemux/IOP/IopDma.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t Addiu(int rt, int rs, int imm)
{
  return 9u << 26 | static_cast<uint32_t>(rs) << 21 | static_cast<uint32_t>(rt) << 16 | (static_cast<uint32_t>(imm) & 0xFFFF);
}
constexpr uint32_t Lui(int rt, uint32_t imm)
{
  return 15u << 26 | static_cast<uint32_t>(rt) << 16 | imm;
}
constexpr uint32_t Jr(int rs)
{
  return static_cast<uint32_t>(rs) << 21 | 8;
}
constexpr uint32_t J(uint32_t target)
{
  return 2u << 26 | (target >> 2 & 0x03FFFFFF);
}
// BEQ r0, r0 back or forward by `words` from the delay slot.
constexpr uint32_t B(int words)
{
  return 4u << 26 | (static_cast<uint32_t>(words) & 0xFFFF);
}
constexpr uint32_t kNop = 0;

void Put(uint32_t address, const std::vector<uint32_t>& words)
{
  ASSERT_TRUE(iopMemSafeWriteBytes(address, words.data(), static_cast<uint32_t>(words.size() * 4)));
}

// Runs from `pc` without resetting the provider, until the break or 50 slices.
bool RunFrom(uint32_t pc)
{
  return ContinueIopProgram(pc, 50);
}

class IopRecompilerCore : public IopRecTest
{
protected:
  void TearDown() override
  {
    iopRecSetCodeLimitsForTest(0, 0);
    g_emulator_config.Speedhacks.WaitLoop = true;
    IopRecTest::TearDown();
  }
};

int BlocksStartingAt(uint32_t key)
{
  int count = 0;
  for (int i = 0; i < iopRecBlocks.Count(); i++)
    count += iopRecBlocks[i].startAddress == key;
  return count;
}

} // namespace

TEST_F(IopRecompilerCore, MirrorsShareSlotsAndCodeIsCompiledOnce)
{
  Fresh();
  // At 0x1000: r2 += 1, then back to the caller in r31.
  Put(0x1000, {Addiu(2, 2, 1), Jr(31), kNop});
  // At 0x10000: calls of the same code through KSEG0, KSEG1, and the second 2 MiB mirror (each
  // mirror is its own key, so that one compiles its own entry but shares the slot).
  ASSERT_TRUE(RunIopProgram(Words({Lui(8, 0x8000), Addiu(8, 8, 0x1000), 0x0100F809 /* jalr r8 */, kNop,
                                   Lui(8, 0xA000), Addiu(8, 8, 0x1000), 0x0100F809, kNop, Addiu(8, 0, 0x1000),
                                   0x0100F809, kNop, kBreak}),
                            0x10000, 10, &IopRecompilerProvider));
  EXPECT_EQ(iopCpuRegs.gpr[2], 3u);
  EXPECT_EQ(BlocksStartingAt(0x1000), 1);
  EXPECT_EQ(iopRecSlotOf(0x80001000), iopRecSlotOf(0x1000));
  EXPECT_EQ(iopRecSlotOf(0xA0001000), iopRecSlotOf(0x1000));
  EXPECT_EQ(iopRecSlotOf(0x00201000), iopRecSlotOf(0x1000));
  EXPECT_EQ(iopRecSlotOf(0xBFC00000), iopRecSlotOf(0x1FC00000));
  EXPECT_EQ(iopRecPhysicalOf(0x80001000), 0x1000u);
  EXPECT_EQ(iopRecPhysicalOf(0xA0201000), 0x201000u);
  EXPECT_EQ(iopRecPhysicalOf(0xBFC00000), 0x1FC00000u);
  EXPECT_EQ(*iopRecSlotOf(0x10000000), reinterpret_cast<BASEBLOCK>(iopRecStubs.unmappedPage));

  // With 8 MiB every RAM page has slots of its own.
  ResetMemory(true);
  IopRecompilerProvider.Reset();
  EXPECT_NE(iopRecSlotOf(0x00201000), iopRecSlotOf(0x1000));
  EXPECT_EQ(iopRecSlotOf(0x80201000), iopRecSlotOf(0x201000));
  ResetMemory(false);
  IopRecompilerProvider.Reset();
}

TEST_F(IopRecompilerCore, JumpsToWhereNoCodeCanBeStopTheMachine)
{
  struct Case
  {
    const char* name;
    std::vector<uint32_t> program;
    uint32_t pc;
    const char* message;
  };
  const Case cases[] = {
    {"unmapped page", {Lui(8, 0x1000), Jr(8), Addiu(3, 0, 1)}, 0x10000000,
     "R3000A Exception: Jump to unmapped recLUT page (PC: 0x10000000)"},
    {"unaligned", {Lui(8, 0x8000), Addiu(8, 8, 0x1002), Jr(8), Addiu(3, 0, 1)}, 0x80001002,
     "R3000A Exception: Jump to unaligned address (PC: 0x80001002)"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Fresh();
    const LogRecorder log(2);
    EXPECT_FALSE(RunIopProgram(Words(c.program), 0x10000, 1, &IopRecompilerProvider));
    EXPECT_EQ(iopCpuRegs.pc, c.pc);
    // The delay slot ran before the jump.
    EXPECT_EQ(iopCpuRegs.gpr[3], 1u);
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
  }
}

// A loop of ten instructions a pass (eight ADDIUs, the jump and its slot), run for a budget: the
// EE cycles charged per block, the carry of the PS1 clock's conversion, where the run stops and
// what ExecuteBlock returns equal the interpreter's.
TEST_F(IopRecompilerCore, BudgetAndClockModesChargeAsTheInterpreter)
{
  struct Case
  {
    bool ps1;
    int32_t budget;
    uint32_t carry;
    int32_t left;
    uint32_t passes;
  };
  const Case cases[] = {
    {false, 80, 0, 0, 1},
    {false, 200, 0, -40, 3},
    {false, 1, 0, -79, 1},
    {true, 87, 0, 0, 1},    // 12800 / 147 = 87, carry 11
    {true, 200, 0, -61, 3}, // carries 11, 22, 33
    {true, 100, 140, -75, 2}, // (12800 + 140) / 147 = 88 carry 4, then 87 carry 15
  };
  std::vector<uint32_t> loop;
  for (int i = 0; i < 8; i++)
    loop.push_back(Addiu(2, 2, 1));
  loop.push_back(J(0x10000));
  loop.push_back(kNop);
  for (const Case& c : cases)
  {
    for (const IopCpuProvider* provider : {&IopInterpreterProvider, &IopRecompilerProvider})
    {
      SCOPED_TRACE(testing::Message() << (c.ps1 ? "PS1" : "PS2") << " budget " << c.budget << " "
                                      << (provider == &IopRecompilerProvider ? "recompiler" : "interpreter"));
      Fresh();
      iopHwWrite32(IopHw::Config, c.ps1 ? IopHw::kConfigPs1Mode : 0);
      activeIopCpu = provider;
      provider->Reset();
      Put(0x10000, loop);
      iopCpuRegs.pc = 0x10000;
      iopCpuRegs.ps1CycleRemainder = c.carry;
      iopCpuRegs.nextEventCycle = iopCpuRegs.cycle + 1000000;
      const uint64_t start = iopCpuRegs.cycle;
      EXPECT_EQ(provider->ExecuteBlock(c.budget), c.left);
      EXPECT_EQ(iopCpuRegs.gpr[2], 8 * c.passes);
      EXPECT_EQ(iopCpuRegs.cycle - start, 10 * c.passes);
      EXPECT_EQ(iopCpuRegs.pc, 0x10000u);
    }
  }
}

// A block of NOPs branching to itself: with "WaitLoop" the recompiler moves the clock to the end of
// the budget at once, charging what running the loop would, in both clock modes.
TEST_F(IopRecompilerCore, IdleLoopsAreSkippedAsRunningThemWouldTake)
{
  for (bool ps1 : {false, true})
  {
    uint64_t run[2];
    int32_t left[2];
    int i = 0;
    for (const IopCpuProvider* provider : {&IopInterpreterProvider, &IopRecompilerProvider})
    {
      SCOPED_TRACE(testing::Message() << (ps1 ? "PS1 " : "PS2 ") << i);
      Fresh();
      g_emulator_config.Speedhacks.WaitLoop = true;
      iopHwWrite32(IopHw::Config, ps1 ? IopHw::kConfigPs1Mode : 0);
      activeIopCpu = provider;
      provider->Reset();
      Put(0x10000, {kNop, B(-2), kNop});
      iopCpuRegs.pc = 0x10000;
      iopCpuRegs.nextEventCycle = iopCpuRegs.cycle + 1000000;
      const uint64_t start = iopCpuRegs.cycle;
      left[i] = provider->ExecuteBlock(8000);
      run[i] = iopCpuRegs.cycle - start;
      EXPECT_EQ(iopCpuRegs.pc, 0x10000u);
      i++;
    }
    SCOPED_TRACE(ps1 ? "PS1" : "PS2");
    // The interpreter stops at a whole pass of three cycles; the skip takes the budget exactly.
    EXPECT_LE(run[1], run[0]);
    EXPECT_LE(run[0] - run[1], 3u);
    EXPECT_LE(left[0], 0);
    EXPECT_LE(left[1], 0);
    EXPECT_GT(left[1], -30);
  }
  // Without the setting the loop runs pass by pass.
  Fresh();
  g_emulator_config.Speedhacks.WaitLoop = false;
  activeIopCpu = &IopRecompilerProvider;
  IopRecompilerProvider.Reset();
  Put(0x10000, {kNop, B(-2), kNop});
  iopCpuRegs.pc = 0x10000;
  iopCpuRegs.nextEventCycle = iopCpuRegs.cycle + 1000000;
  const uint64_t start = iopCpuRegs.cycle;
  IopRecompilerProvider.ExecuteBlock(8000);
  EXPECT_EQ(iopCpuRegs.cycle - start, 1002u);
}

// 8 KiB of straight code: the scan stops at each 4 KiB page boundary and the run goes on there.
TEST_F(IopRecompilerCore, StraightCodeIsCutAtPageBoundaries)
{
  Fresh();
  std::vector<uint32_t> program(0x800, Addiu(2, 2, 1));
  program.push_back(kBreak);
  ASSERT_TRUE(RunIopProgram(Words(program), 0x10000, 10, &IopRecompilerProvider));
  EXPECT_EQ(iopCpuRegs.gpr[2], 0x800u);
  EXPECT_EQ(BlocksStartingAt(0x10000), 1);
  EXPECT_EQ(BlocksStartingAt(0x11000), 1);
  EXPECT_EQ(BlocksStartingAt(0x12000), 1);
}

// Low code limits: with the limit a few blocks past the stubs, compiles find the area full and
// start it over; with a hard end just past the limit, blocks that would pass it are given up,
// the recompiler reset and the block compiled again. The compiled C fixtures still end as qemu
// computed.
// Each reset leaves every RAM slot on the compile stub, as the first one did: for code compiled
// before the previous reset and for code compiled since, in both RAM sizes.
TEST_F(IopRecompilerCore, AResetLeavesEverySlotOnTheCompileStub)
{
  for (const bool extended : {false, true})
  {
    SCOPED_TRACE(extended);
    Fresh(extended);
    const uint32_t ramSize = extended ? 0x800000 : 0x200000;
    const uint32_t far = ramSize - 0x10000;
    const auto slotsOffStub = [ramSize] {
      const BASEBLOCK stub = reinterpret_cast<BASEBLOCK>(iopRecStubs.compile);
      const BASEBLOCK* ram = iopRecSlotOf(0);
      return std::count_if(ram, ram + ramSize / 4, [stub](BASEBLOCK slot) { return slot != stub; });
    };
    ASSERT_TRUE(RunIopProgram(Words({Addiu(2, 0, 1), kBreak}), 0x10000, 10, &IopRecompilerProvider));
    Put(far, {Addiu(3, 0, 2), kBreak});
    ASSERT_TRUE(RunFrom(far));
    ASSERT_NE(*iopRecSlotOf(0x10000), reinterpret_cast<BASEBLOCK>(iopRecStubs.compile));
    ASSERT_NE(*iopRecSlotOf(far), reinterpret_cast<BASEBLOCK>(iopRecStubs.compile));

    IopRecompilerProvider.Reset();
    EXPECT_EQ(slotsOffStub(), 0);
    ASSERT_TRUE(RunFrom(far));
    ASSERT_NE(*iopRecSlotOf(far), reinterpret_cast<BASEBLOCK>(iopRecStubs.compile));
    EXPECT_EQ(iopCpuRegs.gpr[3], 2u);

    IopRecompilerProvider.Reset();
    EXPECT_EQ(slotsOffStub(), 0);
  }
  Fresh();
  IopRecompilerProvider.Reset();
}

TEST_F(IopRecompilerCore, AFullCodeAreaStartsOverWithTheSameResults)
{
  for (const uint32_t hardEnd : {0u, 0x1200u})
  {
    SCOPED_TRACE(hardEnd);
    iopRecSetCodeLimitsForTest(0x1000, hardEnd);
    const IopQemuFixture fixture = ReadIopQemuFixture("programs");
    ASSERT_TRUE(fixture.error.empty()) << fixture.error;
    Fresh();
    const LogRecorder log(4);
    ASSERT_TRUE(RunIopProgram(fixture.image, 0x10000, 100000, &IopRecompilerProvider));
    size_t resets = 0;
    for (size_t at = log.Text().find("iR3000A Recompiler reset."); at != std::string::npos;
         at = log.Text().find("iR3000A Recompiler reset.", at + 1))
      resets++;
    EXPECT_GT(resets, 2u);
    EXPECT_TRUE(IopResultMatchesQemu(fixture));
  }
}

// Clearing the middle of a block removes nothing; clearing its first word removes it, and the
// next run compiles the new code.
TEST_F(IopRecompilerCore, ClearedCodeIsCompiledAnew)
{
  Fresh();
  ASSERT_TRUE(RunIopProgram(Words({Addiu(2, 0, 1), Addiu(3, 0, 1), kNop, kBreak}), 0x10000, 2,
                            &IopRecompilerProvider));
  ASSERT_EQ(BlocksStartingAt(0x10000), 1);
  Put(0x10004, {Addiu(3, 0, 5)});
  IopRecompilerProvider.Clear(0x10004, 1);
  EXPECT_EQ(BlocksStartingAt(0x10000), 1);
  Put(0x10000, {Addiu(2, 0, 7)});
  IopRecompilerProvider.Clear(0x10000, 1);
  EXPECT_EQ(BlocksStartingAt(0x10000), 0);
  ASSERT_TRUE(RunFrom(0x10000));
  EXPECT_EQ(iopCpuRegs.gpr[2], 7u);
  EXPECT_EQ(iopCpuRegs.gpr[3], 5u);
  // A guest store into compiled code clears it through the write handler: the routine at 0x100
  // is called, rewritten (its ADDIU adds 10 instead of 1) and called again.
  Put(0x100, {Addiu(3, 3, 1), Jr(31), kNop});
  ASSERT_TRUE(RunIopProgram(Words({Addiu(3, 0, 0), Addiu(5, 0, 0x100), 0x00A0F809 /* jalr r5 */, kNop,
                                   Lui(4, 0x2463), Addiu(4, 4, 10) /* addiu r3, r3, 10 */,
                                   0xAC040100 /* sw r4, 0x100(r0) */, 0x00A0F809, kNop, kBreak}),
                            0x10000, 4, &IopRecompilerProvider));
  EXPECT_EQ(iopCpuRegs.gpr[3], 11u);
}

// A clear from an address inside a word reaches every word its bytes touch, and one given
// through a mirror or a segment reaches the block compiled at RAM's own address.
TEST_F(IopRecompilerCore, AClearReachesTheWordsItsBytesTouchThroughAnyMirror)
{
  struct Case
  {
    uint32_t address;
    uint32_t words;
  };
  const Case cases[] = {{0x1002, 1}, {0x00201004, 1}, {0xA0601004, 1}, {0x80201000, 2}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.address);
    Fresh();
    Put(0x1004, {Addiu(2, 0, 1), Jr(31), kNop});
    ASSERT_TRUE(RunIopProgram(Words({Addiu(8, 0, 0x1004), 0x0100F809 /* jalr r8 */, kNop, kBreak}), 0x10000, 4,
                              &IopRecompilerProvider));
    ASSERT_EQ(BlocksStartingAt(0x1004), 1);
    IopRecompilerProvider.Clear(c.address, c.words);
    EXPECT_EQ(BlocksStartingAt(0x1004), 0);
    EXPECT_EQ(*iopRecSlotOf(0x1004), reinterpret_cast<BASEBLOCK>(iopRecStubs.compile));
  }
}

// A block compiled at the second 2 MiB mirror, its slot reset through the first mirror's address
// (the index entry stays) and compiled again: a jump linked to the mirror runs the new code.
TEST_F(IopRecompilerCore, AReusedIndexEntryLeadsLinkedJumpsToTheNewCode)
{
  Fresh();
  Put(0x1000, {Addiu(2, 0, 1), kBreak});
  // The caller: a direct jump to the second mirror.
  ASSERT_TRUE(RunIopProgram(Words({J(0x201000), kNop}), 0x10000, 4, &IopRecompilerProvider));
  ASSERT_EQ(iopCpuRegs.gpr[2], 1u);
  ASSERT_EQ(BlocksStartingAt(0x201000), 1);
  Put(0x1000, {Addiu(2, 0, 2), kBreak});
  IopRecompilerProvider.Clear(0x1000, 2);
  EXPECT_EQ(BlocksStartingAt(0x201000), 1);
  ASSERT_TRUE(RunFrom(0x201000));
  EXPECT_EQ(iopCpuRegs.gpr[2], 2u);
  iopCpuRegs.gpr[2] = 0;
  ASSERT_TRUE(RunFrom(0x10000));
  EXPECT_EQ(iopCpuRegs.gpr[2], 2u);
}

namespace {

// A sound processor whose DMA read hands over two instruction words.
class DmaLinks final : public IopLinks
{
public:
  void Spu2DmaRead(uint32_t, uint16_t* destination, uint32_t halfwords) override
  {
    std::memcpy(destination, words, std::min<size_t>(halfwords * 2, sizeof(words)));
  }
  uint32_t words[2] = {Addiu(2, 0, 5), Jr(31)};
};

} // namespace

// IOP DMA into compiled code clears it through the provider, as a guest store does.
TEST_F(IopRecompilerCore, DmaIntoCompiledCodeRunsTheNewCode)
{
  Fresh();
  DmaLinks links;
  Iop::SetLinks(&links);
  Put(0x1000, {Addiu(2, 0, 1), Jr(31), kNop});
  const std::vector<uint32_t> caller = {Addiu(8, 0, 0x1000), 0x0100F809 /* jalr r8 */, kNop, kBreak};
  ASSERT_TRUE(RunIopProgram(Words(caller), 0x10000, 4, &IopRecompilerProvider));
  ASSERT_EQ(iopCpuRegs.gpr[2], 1u);
  // One block of two words, device to RAM.
  iopSpu2Core0DmaStart(0x1000, 1u << 16 | 2, 0x01000200);
  ASSERT_TRUE(RunFrom(0x10000));
  EXPECT_EQ(iopCpuRegs.gpr[2], 5u);
  Iop::SetLinks(nullptr);
}

// The provider reserved again while reserved, and released and reserved, runs as at first; a
// clear between the release and the next reset touches nothing.
TEST_F(IopRecompilerCore, AReserveAgainOrAfterReleaseRunsAsTheFirst)
{
  const IopQemuFixture fixture = ReadIopQemuFixture("programs");
  ASSERT_TRUE(fixture.error.empty()) << fixture.error;
  for (const bool release : {false, true})
  {
    SCOPED_TRACE(release ? "released" : "reserved again");
    Fresh();
    ASSERT_TRUE(RunIopProgram(fixture.image, 0x10000, 100000, &IopRecompilerProvider));
    if (release)
    {
      IopRecompilerProvider.Shutdown();
      EXPECT_EQ(iopRecInstCache, nullptr);
      IopRecompilerProvider.Clear(0x10000, 0x1000);
    }
    IopRecompilerProvider.Reserve();
    ASSERT_NE(iopRecInstCache, nullptr);
    IopRecompilerProvider.Clear(0x10000, 0x1000);
    Fresh();
    ASSERT_TRUE(RunIopProgram(fixture.image, 0x10000, 100000, &IopRecompilerProvider));
    EXPECT_TRUE(IopResultMatchesQemu(fixture));
  }
}
