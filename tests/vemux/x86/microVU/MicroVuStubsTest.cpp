// The stubs a reset writes, at the vector level the process runs at (the CTest entries force each
// level): the state comparison and copy, the wait for the VU1 thread, and the entry, each keeping
// what the calling convention and the caller expect.
#include "MicroVuFixture.h"

#include "common/emitter/GeneratedFunction.h"
#include "common/emitter/SentinelCall.h"
#include "vemux/GS/GSVectorLevel.h"

#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <xmmintrin.h>

using namespace x86Emitter;

namespace {

using MicroVuStubsTest = MicroVuTest;

alignas(16) uint64_t g_saved[6 + 12];

MemOperand Saved(int i)
{
  MemOperand mem = MakeMemAtPointer(&g_saved[i]);
  mem.access_size = 8;
  return mem;
}

TEST_F(MicroVuStubsTest, CompareStatesFindsEveryByte)
{
  for (MicroVuUnit* unit : {&mvuUnit0, &mvuUnit1})
  {
    std::mt19937 random(3);
    MvuPipelineState a;
    auto* bytes = reinterpret_cast<uint8_t*>(&a);
    for (size_t i = 0; i < sizeof(a); i++)
      bytes[i] = static_cast<uint8_t>(random());
    // The second state sits unaligned inside a buffer, as a state on the stack may.
    alignas(16) uint8_t buffer[sizeof(MvuPipelineState) + 8];
    uint8_t* const b = buffer + 4;
    std::memcpy(b, &a, sizeof(a));
    uint64_t changed = 0;
    EXPECT_EQ(static_cast<uint32_t>(CallWithSentinels(unit->compareStates, reinterpret_cast<uint64_t>(&a),
                                                      reinterpret_cast<uint64_t>(b), &changed)),
              0u);
    EXPECT_EQ(changed, 0u);
    for (size_t i = 0; i < sizeof(a); i++)
    {
      b[i] ^= 0x80;
      EXPECT_NE(static_cast<uint32_t>(CallWithSentinels(unit->compareStates, reinterpret_cast<uint64_t>(&a),
                                                        reinterpret_cast<uint64_t>(b), &changed)),
                0u)
        << "byte " << i;
      EXPECT_EQ(changed, 0u);
      b[i] ^= 0x80;
    }
  }
}

TEST_F(MicroVuStubsTest, CopySavedStateCopiesTheWholeState)
{
  MvuPipelineState source;
  auto* bytes = reinterpret_cast<uint8_t*>(&source);
  for (size_t i = 0; i < sizeof(source); i++)
    bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  for (MicroVuUnit* unit : {&mvuUnit0, &mvuUnit1})
  {
    unit->savedState = {};
    FunctionWriter writer;
    const void* const copy = unit->copySavedState;
    const void* const call = writer.Write([copy] {
      EmitMovRegReg(RAX, RCX);
      EmitBranchToPointer(kCall, copy);
    });
    uint64_t changed = 0;
    CallWithSentinels(call, reinterpret_cast<uint64_t>(&source), 0, &changed);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(std::memcmp(&unit->savedState, &source, sizeof(source)), 0);
  }
}

TEST_F(MicroVuStubsTest, WaitForTheVu1ThreadKeepsTheCallerSavedRegisters)
{
  static constexpr RegOperand kKept[] = {RAX, RDX, R8, R9, R10, R11};
  FunctionWriter writer;
  const void* const wait = mvuUnit1.waitVu1Thread;
  const void* const call = writer.Write([wait] {
    for (int i = 0; i < 6; i++)
    {
      EmitMovRegImm(kKept[i], 0x1000 + i, false);
      EmitMovdToXmm(RegOperand{16, i}, kKept[i]);
    }
    EmitBranchToPointer(kCall, wait);
    for (int i = 0; i < 6; i++)
    {
      EmitMovMemReg(Saved(i), kKept[i]);
      EmitMovdFromXmm(kKept[i], RegOperand{16, i});
      EmitMovMemReg(Saved(6 + i), kKept[i]);
    }
  });
  uint64_t changed = 0;
  CallWithSentinels(call, 0, 0, &changed);
  EXPECT_EQ(changed, 0u);
  for (int i = 0; i < 6; i++)
  {
    EXPECT_EQ(g_saved[i], 0x1000u + i);
    EXPECT_EQ(static_cast<uint32_t>(g_saved[6 + i]), 0x1000u + i);
  }
}

TEST_F(MicroVuStubsTest, EntryKeepsCalleeSavedRegistersAndMxcsr)
{
  g_emulator_config.Cpu.VU1FPCR = FPControlWord(0x7F80);
  mVUResetUnit(mvuUnit1);
  Start(1, 0);
  s_script = {.cycles = 5};
  const unsigned before = _mm_getcsr();
  uint64_t changed = 0;
  CallWithSentinels(mvuUnit1.entry, 0, 20, &changed);
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(_mm_getcsr(), before);
  EXPECT_EQ(Regs(1).cycle, 5u);
}

// The unit's word holds from the program look-up to the run's accounting, whatever the caller's
// MXCSR and whether or not the word equals the FPU's or changed since the stubs were written (they
// were written with the default words, equal to the FPU's); the caller's comes back afterwards.
TEST_F(MicroVuStubsTest, RunsUnderTheUnitsControlWordAndGivesTheCallersBack)
{
  const uint32_t fpu = g_emulator_config.Cpu.FPUFPCR.bitmask;
  const uint32_t words[] = {fpu, 0x7F80, 0x9FC0};
  for (uint32_t i = 0; i < std::size(words); ++i)
  {
    const uint32_t word = words[i];
    SCOPED_TRACE(testing::Message() << std::hex << "word " << word);
    g_emulator_config.Cpu.VU1FPCR = FPControlWord(word);
    s_compiles.clear();
    s_blockMxcsr = 0;
    // A program of its own each time, so that each run compiles its block.
    Start(1, 2 * i, 16 * i);
    s_script = {.cycles = 5};
    const unsigned saved = _mm_getcsr();
    // Every exception unmasked, rounding to nearest: the caller's word is none of the unit's.
    _mm_setcsr(0x0000);
    Run(1, 20);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_EQ(after, 0x0000u);
    ASSERT_EQ(s_compiles.size(), 1u);
    EXPECT_EQ(s_compiles[0].mxcsr & ~0x3Fu, word);
    EXPECT_EQ(s_blockMxcsr & ~0x3Fu, word);
  }
}

// The stubs hold VEX forms only at the AVX levels.
TEST_F(MicroVuStubsTest, StubsUseVexFormsOnlyAtAvxLevels)
{
  // One file per process: the test runs once per vector level, at the same time.
  const std::string path = ::testing::TempDir() + "/microvu-stubs-" + std::to_string(getpid()) + ".bin";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(mvuUnit1.codeArea, 1, static_cast<size_t>(mvuUnit1.codeStart - mvuUnit1.codeArea), file);
  std::fclose(file);
  FILE* pipe = popen(("objdump -D -b binary -m i386:x86-64 " + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  int vex = 0;
  int instructions = 0;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe))
  {
    // "   a:\t48 89 c8             \tmov    %rcx,%rax"
    const std::string text = line;
    const size_t first = text.find('\t');
    const size_t second = first == std::string::npos ? first : text.find('\t', first + 1);
    if (second == std::string::npos)
      continue;
    instructions++;
    if (text[second + 1] == 'v')
      vex++;
  }
  EXPECT_EQ(pclose(pipe), 0);
  std::remove(path.c_str());
  EXPECT_GT(instructions, 50);
  if (g_vector_isa_level == 0)
    EXPECT_EQ(vex, 0);
  else
    EXPECT_GT(vex, 0);
}

} // namespace
