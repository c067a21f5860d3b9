// The EE recompiler's machinery on small programs: native blocks, the page tables, stops at
// unmapped pages, code rewritten on protected and manual pages, blocks compiled from the words
// the dynamic patches leave, the manual counter's page reset, a full code area, and the slot that
// must never be called.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/LogRecorder.h"
#include "common/emitter/CodePosition.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/EE/VtlbFastmem.h"
#include "vemux/x86/EE/EeRecTemplates.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include "common/Error.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBreak = 0x0000000D;
constexpr uint32_t kNop = 0;

constexpr uint32_t Addiu(int rt, int rs, int16_t imm)
{
  return (9u << 26) | (static_cast<uint32_t>(rs) << 21) | (static_cast<uint32_t>(rt) << 16) |
         static_cast<uint16_t>(imm);
}
constexpr uint32_t Special(int rd, int rs, int rt, uint32_t funct)
{
  return (static_cast<uint32_t>(rs) << 21) | (static_cast<uint32_t>(rt) << 16) | (static_cast<uint32_t>(rd) << 11) |
         funct;
}
constexpr uint32_t Lui(int rt, uint16_t imm)
{
  return (15u << 26) | (static_cast<uint32_t>(rt) << 16) | imm;
}
constexpr uint32_t Ori(int rt, int rs, uint16_t imm)
{
  return (13u << 26) | (static_cast<uint32_t>(rs) << 21) | (static_cast<uint32_t>(rt) << 16) | imm;
}
constexpr uint32_t Sw(int rt, int base, int16_t offset)
{
  return (43u << 26) | (static_cast<uint32_t>(base) << 21) | (static_cast<uint32_t>(rt) << 16) |
         static_cast<uint16_t>(offset);
}

class EeRecompilerCore : public testing::Test
{
protected:
  void SetUp() override
  {
    m_fastmem = g_emulator_config.Cpu.Recompiler.EnableFastmem;
    g_emulator_config.Cpu.Recompiler.EnableFastmem = false;
  }
  void TearDown() override
  {
    recSetCodeLimitsForTest(0, 0);
    g_emulator_config.Cpu.Recompiler.EnableFastmem = m_fastmem;
  }

  void Load(const EEProgram& program)
  {
    Error error;
    ASSERT_TRUE(m_machine.Load(program, &error)) << error.description;
  }
  EEProgramStop Run() { return m_machine.Run(EeRecompilerProvider, 1000000, false).stop; }
  // The block index record that starts at a physical address, or null.
  static const BlockIndexEntry* BlockAt(uint32_t physical)
  {
    const int index = recBlocks.LastIndex(physical);
    return index >= 0 && recBlocks[index].startAddress == physical ? &recBlocks[index] : nullptr;
  }

  EEProgramMachine m_machine;
  bool m_fastmem = false;
};

TEST_F(EeRecompilerCore, AluInstructionsCompileIntoOneBlock)
{
  std::vector<uint32_t> words;
  for (int i = 0; i < 10; i++)
    words.push_back(Special(3 + i % 4, 4 + i % 3, 5, 0x21 + (i % 2) * 0xC)); // ADDU, DADDU
  Load(EEProgramFromWords(0x100000, words));
  EXPECT_EQ(Run(), EEProgramStop::Break);
  // Only a call of an interpreter body (the BREAK) ends a block early.
  const BlockIndexEntry* block = BlockAt(0x100000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->length, 11u);
}

// Undefined encodings are reported when compiled and run as nothing, inside the block; so do the
// SA moves, multiplies and shifts, which compile natively.
TEST_F(EeRecompilerCore, UndefinedEncodingsAreReportedAndCompileToNothing)
{
  const std::vector<uint32_t> words = {Addiu(2, 0, 3), 0x4C000000, 0x70000005, 0x4200003F, 0x04590001,
                                       Special(0, 2, 2, 0x18), Special(3, 0, 2, 0x00) | (4u << 6), Addiu(4, 2, 1)};
  Load(EEProgramFromWords(0x100000, words));
  const LogRecorder log;
  EXPECT_EQ(Run(), EEProgramStop::Break);
  EXPECT_EQ(eeCpuRegs.gpr[4].u64[0], 4u);
  EXPECT_EQ(eeCpuRegs.gpr[3].u64[0], 48u);
  EXPECT_EQ(eeCpuRegs.lo.u64[0], 9u);
  EXPECT_EQ(eeCpuRegs.shiftAmount, 4u);
  for (const char* line : {"EE: Unrecognized op 4c000000", "EE: Unrecognized MMI op 70000005",
                           "EE: Unrecognized COP0 op 4200003f"})
    EXPECT_NE(log.Text().find(line), std::string::npos) << line << "\n" << log.Text();
  const BlockIndexEntry* block = BlockAt(0x100000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->length, words.size() + 1);
}

// A scan that reaches compiled code ends the block there; the short block's tail jumps straight to
// that code.
TEST_F(EeRecompilerCore, ScanStopsAtCompiledCodeAndJumpsToIt)
{
  constexpr uint32_t kStart = 0x100000;
  const std::vector<uint32_t> words = {Addiu(2, 0, 5), Special(3, 2, 2, 0x21), Addiu(4, 3, 1), Special(5, 4, 3, 0x23),
                                       Addiu(6, 5, 7), Special(7, 6, 2, 0x2D), Addiu(8, 7, -2)};
  Load(EEProgramFromWords(kStart, words));
  m_machine.Prepare(kStart + 16, {{2, 5}, {3, 10}});
  EXPECT_EQ(Run(), EEProgramStop::Break);
  const BlockIndexEntry* later = BlockAt(kStart + 16);
  ASSERT_NE(later, nullptr);

  m_machine.Prepare(kStart, {});
  EXPECT_EQ(Run(), EEProgramStop::Break);
  const BlockIndexEntry* first = BlockAt(kStart);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->length, 4u);
  // One JMP rel32 of the block leads to the later block (its link's fallback follows it).
  const uint8_t* code = reinterpret_cast<const uint8_t*>(first->hostCode);
  const uintptr_t laterCode = BlockAt(kStart + 16)->hostCode;
  int jumps = 0;
  for (uint32_t at = 0; at + 5 <= first->hostSize; at++)
  {
    int32_t displacement = 0;
    std::memcpy(&displacement, code + at + 1, 4);
    jumps += code[at] == 0xE9 && reinterpret_cast<uintptr_t>(code + at + 5 + displacement) == laterCode;
  }
  EXPECT_EQ(jumps, 1);
  const uint64_t expected[] = {5, 10, 11, 1, 8, 13, 11};
  for (int r = 2; r <= 8; r++)
    EXPECT_EQ(eeCpuRegs.gpr[r].u64[0], expected[r - 2]) << "r" << r;
}

TEST_F(EeRecompilerCore, PageTablesServeEveryWindowOfRamAndRom)
{
  Load(EEProgramFromWords(0x100000, {}));
  EXPECT_EQ(Run(), EEProgramStop::Break);
  EXPECT_EQ(recBaseBlockOf(0x80100000), recBaseBlockOf(0x00100000));
  EXPECT_EQ(recBaseBlockOf(0xA0100000), recBaseBlockOf(0x00100000));
  for (uint32_t address : {0x00100000u, 0x80100000u, 0xA0100000u})
    EXPECT_EQ(recPhysicalOf(address), 0x00100000u);
  EXPECT_EQ(recBaseBlockOf(0xBFC00000), recBaseBlockOf(0x1FC00000));
  EXPECT_EQ(recPhysicalOf(0xBFC00000), 0x1FC00000u);
  EXPECT_EQ(recPhysicalOf(0x1FC00000), 0x1FC00000u);
  EXPECT_EQ(*recBaseBlockOf(0x12340000), reinterpret_cast<BASEBLOCK>(recStubs.unmappedPage));
}

// A block that runs into the page after the end of RAM stops there: the host is told, the
// machine pauses (the run reports it as a fetch from an unmapped page) and the EE state is the
// one at the jump.
TEST_F(EeRecompilerCore, BlockRunningIntoAnUnmappedPageStops)
{
  EEProgram program;
  const std::vector<uint32_t> words = {Addiu(2, 0, 7), Special(3, 2, 2, 0x21), Addiu(4, 3, -1), kNop};
  program.segments.push_back({0x02000000 - 16, std::vector<uint8_t>(16)});
  std::memcpy(program.segments[0].bytes.data(), words.data(), 16);
  program.entry = 0x02000000 - 16;
  Load(program);
  const LogRecorder log(2);
  EXPECT_EQ(Run(), EEProgramStop::UnmappedFetch);
  EXPECT_EQ(eeCpuRegs.pc, 0x02000000u);
  EXPECT_EQ(eeCpuRegs.gpr[4].u64[0], 13u);
  EXPECT_NE(log.Text().find("R5900 Exception: Jump to unmapped recLUT page (PC: 0x02000000)"), std::string::npos)
    << log.Text();
  EXPECT_EQ(*recBaseBlockOf(0x02000000), reinterpret_cast<BASEBLOCK>(recStubs.unmappedPage));
}

// Guest stores (through the interpreter's bodies) rewrite an instruction of compiled code: first
// on a write-protected page, which then becomes a manual page, then on that manual page. Each run
// after a rewrite runs the new instruction.
TEST_F(EeRecompilerCore, RewrittenCodeRunsAnew)
{
  constexpr uint32_t kCode = 0x100000;
  constexpr uint32_t kWriter = 0x200000;
  EEProgram program = EEProgramFromWords(kCode, {Addiu(2, 2, 1), Special(3, 2, 2, 0x21), kBreak});
  program.segments.push_back({kWriter, std::vector<uint8_t>(16)});
  const uint32_t writer[] = {Sw(5, 4, 0), kBreak};
  std::memcpy(program.segments[1].bytes.data(), writer, sizeof(writer));
  Load(program);
  EXPECT_EQ(Run(), EEProgramStop::Break);
  EXPECT_EQ(eeCpuRegs.gpr[2].u64[0], 1u);
  EXPECT_EQ(vtlbPageProtectionMode(kCode), PageProtectionMode::WriteProtected);

  for (int16_t step : {100, 1000})
  {
    const uint64_t before = eeCpuRegs.gpr[2].u64[0];
    m_machine.Prepare(kWriter, {{4, kCode}, {5, Addiu(2, 2, step)}});
    EXPECT_EQ(Run(), EEProgramStop::Break);
    m_machine.Prepare(kCode, {});
    EXPECT_EQ(Run(), EEProgramStop::Break);
    EXPECT_EQ(eeCpuRegs.gpr[2].u64[0], before + step);
    EXPECT_EQ(eeCpuRegs.gpr[3].u64[0], (before + step) * 2);
  }
  EXPECT_EQ(vtlbPageProtectionMode(kCode), PageProtectionMode::Manual);
}

// A block reached through a link from a block on another page is rewritten, removed and compiled
// again, more than once: the link's way into the compile stub, and the later block's own word
// check once its page is manual, give it the pc of the rewritten block at its kernel segment
// address, and the linking block runs once per run; so does the later page's reset. The link is
// the block end's event-test branch after a jump, and the short block's tail when the scan ran
// into the later block.
TEST_F(EeRecompilerCore, ABlockRemovedWhileLinkedCompilesAgainAtItsPc)
{
  constexpr uint32_t kCode = 0x80100000;
  constexpr uint32_t kLater = kCode + 0x1000;
  constexpr uint32_t kShortLead = kLater - 4;
  constexpr uint32_t kWriter = 0x200000;
  std::vector<uint32_t> words((kLater - kCode) / 4, kNop);
  words[0] = Addiu(2, 2, 1);
  words[1] = (2u << 26) | ((kLater >> 2) & 0x03FFFFFF); // J kLater
  words.back() = Addiu(2, 2, 1);
  words.push_back(Addiu(3, 0, 1));
  EEProgram program = EEProgramFromWords(kCode, words);
  program.segments.push_back({kWriter, std::vector<uint8_t>(8)});
  const uint32_t writer[] = {Sw(5, 4, 0), kBreak};
  std::memcpy(program.segments[1].bytes.data(), writer, sizeof(writer));
  for (const uint32_t lead : {kCode, kShortLead})
  {
    SCOPED_TRACE(lead == kCode ? "jump" : "short tail");
    Load(program);
    if (lead == kShortLead)
    {
      m_machine.Prepare(kLater, {});
      ASSERT_EQ(Run(), EEProgramStop::Break);
    }
    m_machine.Prepare(lead, {{2, 0}});
    ASSERT_EQ(Run(), EEProgramStop::Break);
    ASSERT_EQ(eeCpuRegs.gpr[3].u64[0], 1u);
    const BlockIndexEntry* leadBlock = BlockAt(lead & 0x1FFFFFFF);
    ASSERT_NE(leadBlock, nullptr);
    const uintptr_t leadCode = leadBlock->hostCode;
    if (lead == kShortLead)
      ASSERT_EQ(leadBlock->length, 1u);
    for (int16_t value : {20, 300, 4000})
    {
      SCOPED_TRACE(value);
      const uint64_t runs = eeCpuRegs.gpr[2].u64[0];
      m_machine.Prepare(kWriter, {{4, kLater}, {5, Addiu(3, 0, value)}});
      ASSERT_EQ(Run(), EEProgramStop::Break);
      m_machine.Prepare(lead, {});
      ASSERT_EQ(Run(), EEProgramStop::Break);
      EXPECT_EQ(eeCpuRegs.gpr[3].u64[0], static_cast<uint64_t>(value));
      EXPECT_EQ(eeCpuRegs.gpr[2].u64[0], runs + 1);
      EXPECT_EQ(eeCpuRegs.cop0[Cop0::EPC], kLater + 4);
      // The leading block itself was never compiled again.
      ASSERT_NE(BlockAt(lead & 0x1FFFFFFF), nullptr);
      EXPECT_EQ(BlockAt(lead & 0x1FFFFFFF)->hostCode, leadCode);
    }
    ASSERT_EQ(vtlbPageProtectionMode(kLater & 0x1FFFFFFF), PageProtectionMode::Manual);
    // The carry of the later page's counter leaves the later block through the page-reset stub.
    const uint32_t page = (kLater & 0x1FFFFFFF) >> 12;
    const uint8_t clears = recManualPageClears[page];
    const uint64_t runs = eeCpuRegs.gpr[2].u64[0];
    recManualPageCounters[page] = 0xFFFF;
    m_machine.Prepare(lead, {});
    ASSERT_EQ(Run(), EEProgramStop::Break);
    EXPECT_EQ(recManualPageClears[page], clears + 1);
    EXPECT_EQ(eeCpuRegs.gpr[2].u64[0], runs + 1);
    EXPECT_EQ(eeCpuRegs.cop0[Cop0::EPC], kLater + 4);
  }
}

// With "EnablePatches" the start of every block is handed to the dynamic patches before the block
// is compiled, which then runs the words they leave, even on a page protected for the block before;
// without it, and under the interpreter, the code runs as written.
TEST_F(EeRecompilerCore, BlocksAreCompiledFromTheWordsDynamicPatchesLeave)
{
  constexpr uint32_t kCode = 0x100000;
  constexpr uint32_t kRoutine = kCode + 16;
  constexpr uint32_t kJumpToRoutine = (2u << 26) | ((kRoutine >> 2) & 0x03FFFFFF);
  const EEProgram program = EEProgramFromWords(kCode, {kJumpToRoutine, kNop, kBreak, kNop, Addiu(2, 0, 1)});
  std::vector<uint32_t> asked;
  m_machine.boot.dynamic_patches = [&asked](uint32_t address) {
    asked.push_back(address);
    if (vtlbRead32(address) == Addiu(2, 0, 1))
      vtlbWrite32(address, Addiu(2, 0, 2));
  };
  const bool patches = g_emulator_config.EnablePatches;
  struct Row
  {
    const EeCpuProvider* provider;
    bool enabled;
    uint64_t v0;
    std::vector<uint32_t> asked;
    // The page after the run: the patch's store makes the protected page a manual one.
    PageProtectionMode page;
  };
  for (const Row& row : {Row{&EeRecompilerProvider, true, 2, {kCode, kRoutine}, PageProtectionMode::Manual},
                         Row{&EeRecompilerProvider, false, 1, {}, PageProtectionMode::WriteProtected},
                         Row{&EeInterpreterProvider, true, 1, {}, PageProtectionMode::Unprotected}})
  {
    SCOPED_TRACE(fmt::format("{}, patches {}", row.provider == &EeRecompilerProvider ? "recompiler" : "interpreter",
                             row.enabled));
    g_emulator_config.EnablePatches = row.enabled;
    asked.clear();
    Load(program);
    EXPECT_EQ(m_machine.Run(*row.provider, 1000000, false).stop, EEProgramStop::Break);
    EXPECT_EQ(eeCpuRegs.gpr[2].u64[0], row.v0);
    EXPECT_EQ(asked, row.asked);
    EXPECT_EQ(vtlbPageProtectionMode(kCode), row.page);
  }
  g_emulator_config.EnablePatches = patches;
  m_machine.boot.dynamic_patches = nullptr;
}

// A manual page's blocks count their words; the carry out of the page's 16-bit counter resets the
// page through the page-reset stub.
TEST_F(EeRecompilerCore, ManualCounterOverflowResetsThePage)
{
  constexpr uint32_t kCode = 0x100000;
  EEProgram program = EEProgramFromWords(kCode, {Addiu(2, 2, 1), kBreak});
  program.segments.push_back({0x200000, std::vector<uint8_t>(8)});
  const uint32_t writer[] = {Sw(0, 4, 0x100), kBreak};
  std::memcpy(program.segments[1].bytes.data(), writer, sizeof(writer));
  Load(program);
  EXPECT_EQ(Run(), EEProgramStop::Break);
  // A store into the protected page makes it manual; the block compiled next counts.
  m_machine.Prepare(0x200000, {{4, kCode}});
  EXPECT_EQ(Run(), EEProgramStop::Break);
  ASSERT_EQ(vtlbPageProtectionMode(kCode), PageProtectionMode::Manual);
  m_machine.Prepare(kCode, {});
  EXPECT_EQ(Run(), EEProgramStop::Break);
  const uint32_t page = kCode >> 12;
  const uint8_t clears = recManualPageClears[page];
  recManualPageCounters[page] = 0xFFFF;
  m_machine.Prepare(kCode, {});
  EXPECT_EQ(Run(), EEProgramStop::Break);
  EXPECT_EQ(recManualPageClears[page], clears + 1);
  EXPECT_EQ(vtlbPageProtectionMode(kCode), PageProtectionMode::WriteProtected);
}

// With the area cut down, a long block that would pass its end is given up and compiled again
// after a rebuild, and the program ends as with the whole area.
// Each reset leaves every RAM entry on the compile stub and the image of compiled words empty, as
// the first one did: for code compiled before the previous reset and for code compiled since.
TEST_F(EeRecompilerCore, AResetLeavesEveryEntryOnTheCompileStub)
{
  constexpr uint32_t kFirst = 0x100000;
  constexpr uint32_t kSecond = 0x1F00000;
  const auto entriesOffStub = [] {
    const BASEBLOCK stub = reinterpret_cast<BASEBLOCK>(recStubs.compile);
    const BASEBLOCK* ram = recBaseBlockOf(0);
    return std::count_if(ram, ram + eeRamSize / 4, [stub](BASEBLOCK entry) { return entry != stub; });
  };
  const auto shadowBytesSet = [] {
    return std::count_if(recRamShadow.data(), recRamShadow.data() + recRamShadow.size(),
                         [](uint8_t byte) { return byte != 0; });
  };
  Load(EEProgramFromWords(kFirst, {Addiu(2, 0, 1), Addiu(3, 2, 1)}));
  EXPECT_EQ(Run(), EEProgramStop::Break);
  ASSERT_NE(*recBaseBlockOf(kFirst), reinterpret_cast<BASEBLOCK>(recStubs.compile));
  ASSERT_NE(recRamShadow[kFirst], 0);

  // Loading the next program resets the recompiler.
  Load(EEProgramFromWords(kSecond, {Addiu(4, 0, 2), kNop}));
  EXPECT_EQ(entriesOffStub(), 0);
  EXPECT_EQ(shadowBytesSet(), 0);
  EXPECT_EQ(Run(), EEProgramStop::Break);
  ASSERT_NE(*recBaseBlockOf(kSecond), reinterpret_cast<BASEBLOCK>(recStubs.compile));
  EXPECT_EQ(eeCpuRegs.gpr[4].u64[0], 2u);

  recRebuildState();
  EXPECT_EQ(entriesOffStub(), 0);
  EXPECT_EQ(shadowBytesSet(), 0);
  m_machine.Prepare(kSecond, {});
  EXPECT_EQ(Run(), EEProgramStop::Break);
  EXPECT_EQ(eeCpuRegs.gpr[4].u64[0], 2u);
}

TEST_F(EeRecompilerCore, FullCodeAreaRebuildsAndCompilesAgain)
{
  // SYNC runs through the interpreter's body, which ends the first block.
  std::vector<uint32_t> words = {Lui(2, 0x1234), Ori(2, 2, 0x5678), 0x0000000F};
  for (int i = 0; i < 200; i++)
    words.push_back(Special(3 + i % 5, 2 + i % 7, 4 + i % 3, 0x21 + (i % 3) * 2)); // ADDU, SUBU, OR
  EEProgram program = EEProgramFromWords(0x100000, words);
  EXPECT_EQ(CompareEEProviders(m_machine, program, EeInterpreterProvider, EeRecompilerProvider, 100000), "same");

  // The first block ends at the interpreter's call; the long one follows it. Cut
  // the area so that the long block may start after the first but passes the end before its
  // tail, while it fits an empty area.
  const BlockIndexEntry* first = BlockAt(0x100000);
  const BlockIndexEntry* second = BlockAt(0x10000C);
  ASSERT_TRUE(first && second);
  const uint8_t* base = codeAreaAddress(0);
  const uint32_t firstEnd = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(first->hostCode) - base) + first->hostSize;
  ASSERT_GT(first->hostSize, 64u);
  recSetCodeLimitsForTest(firstEnd + 16, firstEnd + second->hostSize - 64);
  Load(program);
  EXPECT_EQ(Run(), EEProgramStop::Break);
  EXPECT_EQ(BlockAt(0x100000), nullptr) << "the first block was dropped by the rebuild";
  ASSERT_NE(BlockAt(0x10000C), nullptr);
  EXPECT_EQ(BlockAt(0x10000C)->length, 201u);
  EXPECT_EQ(CompareEEProviders(m_machine, program, EeInterpreterProvider, EeRecompilerProvider, 100000), "same");
}

// Execute saves its exit context in host code of the System V convention, so the registers that
// convention keeps are intact after a run whose generated code used them all.
__attribute__((noinline)) uint64_t RunKeepingRegisters(EEProgramMachine& machine)
{
  register uint64_t rbx asm("rbx") = 0x1111111111111111;
  register uint64_t r12 asm("r12") = 0x2222222222222222;
  register uint64_t r13 asm("r13") = 0x3333333333333333;
  register uint64_t r14 asm("r14") = 0x4444444444444444;
  register uint64_t r15 asm("r15") = 0x5555555555555555;
  asm volatile("" : "+r"(rbx), "+r"(r12), "+r"(r13), "+r"(r14), "+r"(r15));
  const EEProgramStop stop = machine.Run(EeRecompilerProvider, 1000000, false).stop;
  asm volatile("" : "+r"(rbx), "+r"(r12), "+r"(r13), "+r"(r14), "+r"(r15));
  if (stop != EEProgramStop::Break)
    return 0;
  return (rbx ^ 0x1111111111111111) | (r12 ^ 0x2222222222222222) | (r13 ^ 0x3333333333333333) |
         (r14 ^ 0x4444444444444444) | (r15 ^ 0x5555555555555555) | 0x8000000000000000;
}

TEST_F(EeRecompilerCore, LeavingCompiledCodeKeepsTheHostsCalleeSavedRegisters)
{
  // Sixteen GPRs live at once take every allocatable host register.
  std::vector<uint32_t> words;
  for (int i = 0; i < 48; i++)
    words.push_back(Special(2 + i % 16, 2 + (i * 7) % 16, 2 + (i * 3) % 16, 0x2D)); // DADDU
  EEProgram program = EEProgramFromWords(0x100000, words);
  for (uint32_t r = 2; r < 18; r++)
    program.registers.emplace_back(r, r * 0x0101010101010101ull);
  Load(program);
  EXPECT_EQ(RunKeepingRegisters(m_machine), 0x8000000000000000u);
}

// COP0 moves that have nothing to do emit nothing: writes of the Debug register (24) and of the
// performance-counter control with any of bits 1-5 set, reads into r0 or from register 24. A read
// of Count into r0 still brings Count up to date.
TEST(EeRecompilerCop0, MovesWithNothingToDoEmitNothing)
{
  constexpr uint32_t kMtc0 = 0x40800000, kMfc0 = 0x40000000;
  const uint32_t words[] = {
    kMtc0 | (4 << 16) | (24 << 11),     // MTC0 a0, Debug
    kMtc0 | (4 << 16) | (25 << 11) | 2, // MTPS with bit 1
    kMtc0 | (4 << 16) | (25 << 11) | 0x20,
    kMfc0 | (0 << 16) | (12 << 11),     // MFC0 r0, Status
    kMfc0 | (4 << 16) | (24 << 11),     // MFC0 a0, Debug
  };
  uint8_t* const saved = x86Emitter::GetCodePointer();
  uint8_t* const scratch = codeAreaAddress(0x3000000);
  for (uint32_t word : words)
  {
    eeCpuRegs.code = word;
    const EeRecGenerator generator = recGeneratorFor(eeLookupOpcode(word));
    ASSERT_NE(generator, nullptr) << std::hex << word;
    x86Emitter::SetCodePointer(scratch);
    generator();
    EXPECT_EQ(x86Emitter::GetCodePointer(), scratch) << std::hex << word;
  }
  eeCpuRegs.code = kMfc0 | (9 << 11);
  x86Emitter::SetCodePointer(scratch);
  recGeneratorFor(eeLookupOpcode(eeCpuRegs.code))();
  EXPECT_GT(x86Emitter::GetCodePointer(), scratch);
  x86Emitter::SetCodePointer(saved);
}

// The block's cycle weight (eighths of a cycle, doubled per instruction) at each "EECycleRate".
TEST(EeRecompilerCycles, ScaleByTheCycleRate)
{
  const int8_t saved = g_emulator_config.Speedhacks.EECycleRate;
  struct Case
  {
    int rate;
    uint32_t units;
    uint32_t cycles;
    uint32_t kept;
  };
  const Case kCases[] = {
    {0, 80, 10, 0}, {1, 80, 7, 0},   {-1, 80, 12, 0},  {-1, 160, 35, 0}, {2, 80, 5, 0},  {2, 83, 5, 3},
    {3, 100, 3, 4}, {-2, 80, 17, 0}, {-3, 64, 18, 0},  {0, 12, 1, 4},    {3, 30, 3, 6},  {0, 3, 1, 3},
  };
  for (const Case& c : kCases)
  {
    g_emulator_config.Speedhacks.EECycleRate = static_cast<int8_t>(c.rate);
    recBlockCycles = c.units;
    EXPECT_EQ(recScaledBlockCycles(c.units), c.cycles) << c.rate << " " << c.units;
    EXPECT_EQ(recComputeBlockCycles(), c.cycles) << c.rate << " " << c.units;
    EXPECT_EQ(recBlockCycles, c.kept) << c.rate << " " << c.units;
  }
  g_emulator_config.Speedhacks.EECycleRate = saved;
}

TEST(EeRecompilerCoreDeath, CancelInstructionIsAnAssertion)
{
  EXPECT_DEATH(EeRecompilerProvider.CancelInstruction(), "recCancelInstruction\\(\\) called, this should never happen!");
}

} // namespace
