// The interpreter's rules that qemu-user cannot judge, as tables: division by zero and the one
// overflowing quotient, the three-operand multiplies and the multiply-adds, the shift-amount
// register, the overflow exceptions (also with register 0 as the destination), traps, address
// errors that drop the access, the system-call number folding with the console calls, the timer
// load that runs the event test, the cycle accounting with the idle-loop skip, intExecute's boot
// watch, its exit after a step taken inside it, and the debugger's breakpoint and memory-check
// queries.
#include "vemux/RunEEProgram/EEProgramRun.h"
#include "EeRuleProgram.h"

#include "common/Error.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeGuestBytes.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeVideoTiming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTimers = 0x10000000;

constexpr uint32_t R(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0)
{
  return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}

constexpr uint32_t Mmi(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd)
{
  return 28u << 26 | R(funct, rs, rt, rd);
}

struct Outcome
{
  EEProgramResult result;
  uint32_t exception = 0;
  uint32_t epc = 0;
};

class EeInterpreterRules : public testing::Test
{
protected:
  // The words at kCode followed by BREAK, with kData and the timers mapped, run to the end with
  // the console text collected;
  // `setup` runs after the machine's reset.
  Outcome Execute(const std::vector<uint32_t>& words, const std::vector<std::pair<uint32_t, uint64_t>>& registers,
                  const std::function<void()>& setup = {})
  {
    EEProgram program = EEProgramFromWords(kCode, words);
    program.segments.push_back({kData, std::vector<uint8_t>(0x1000, 0xAB)});
    program.mappings.push_back({kTimers, 0x1000, kTimers});
    program.registers = registers;
    for (uint32_t r : {kT2, kT3})
      program.registers.emplace_back(r, kUntouched);
    Error error;
    EXPECT_TRUE(machine.Load(program, &error)) << error.description;
    if (setup)
      setup();
    Outcome run;
    run.result = machine.Run(1000, true);
    run.exception = (eeCpuRegs.cop0[Cop0::Cause] >> 2) & 0x1F;
    run.epc = eeCpuRegs.cop0[Cop0::EPC];
    return run;
  }

  EEProgramMachine machine;
};

struct ValueCase
{
  const char* name;
  std::vector<uint32_t> code;
  std::vector<std::pair<uint32_t, uint64_t>> registers;
  uint64_t lo, hi, t2;
};

TEST_F(EeInterpreterRules, DivisionAndMultiplyEdgesGiveTheProcessorsResults)
{
  const uint32_t div = R(0x1A, kT0, kT1, 0), divu = R(0x1B, kT0, kT1, 0);
  const ValueCase cases[] = {
    {"DIV by zero, rs positive", {div}, {{kT0, 5}, {kT1, 0}}, S(-1), 5, kUntouched},
    {"DIV by zero, rs negative", {div}, {{kT0, S(-7)}, {kT1, 0}}, 1, S(-7), kUntouched},
    {"DIV by zero, rs zero", {div}, {{kT0, 0}, {kT1, 0}}, S(-1), 0, kUntouched},
    {"DIVU by zero", {divu}, {{kT0, S(-0x80000000LL)}, {kT1, 0}}, S(-1), S(-0x80000000LL), kUntouched},
    {"DIV 0x80000000 by -1", {div}, {{kT0, S(-0x80000000LL)}, {kT1, S(-1)}}, S(-0x80000000LL), 0, kUntouched},
    {"MULT into rd", {R(0x18, kT0, kT1, kT2)}, {{kT0, S(-3)}, {kT1, 5}}, S(-15), S(-1), S(-15)},
    // LO and HI are sign-extended even for the unsigned product.
    {"MULTU into rd", {R(0x19, kT0, kT1, kT2)}, {{kT0, 0xFFFFFFFF}, {kT1, 2}}, S(-2), 1, S(-2)},
    {"MADD carries into HI", {R(0x11, 0, 0, 0), R(0x13, kA0, 0, 0), Mmi(0x00, kT0, kT1, kT2)},
     {{kT0, 0x7FFFFFFF}, {kT1, 2}, {kA0, 0xFFFFFFFF}}, S(-3), 1, S(-3)},
    {"MADDU", {R(0x11, 0, 0, 0), R(0x13, kT0, 0, 0), Mmi(0x01, kT0, kT1, kT2)}, {{kT0, 0xFFFFFFFF}, {kT1, 1}}, S(-2), 1,
     S(-2)},
    // The shift-amount register through MFSA (HI and LO stay as the reset left them).
    {"MTSA keeps the low word", {R(0x29, kT0, 0, 0), R(0x28, 0, 0, kT2)}, {{kT0, 0xFFFFFFFF92345678}}, 0, 0,
     0x92345678},
    {"MTSAB", {I(1, kT0, 24, 0x0F0F), R(0x28, 0, 0, kT2)}, {{kT0, 0x1234}}, 0, 0, 0xB},
    {"MTSAH", {I(1, kT0, 25, 1), R(0x28, 0, 0, kT2)}, {{kT0, 0x1234}}, 0, 0, 10},
  };
  for (const ValueCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Outcome run = Execute(c.code, c.registers);
    EXPECT_EQ(run.result.stop, EEProgramStop::Break);
    EXPECT_EQ(eeCpuRegs.lo.u64[0], c.lo);
    EXPECT_EQ(eeCpuRegs.hi.u64[0], c.hi);
    EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], c.t2);
  }
}

struct ExceptionCase
{
  const char* name;
  uint32_t word;
  std::vector<std::pair<uint32_t, uint64_t>> registers;
  // The exception code raised at the instruction, or nullopt when the program runs to its BREAK.
  std::optional<uint32_t> exception;
};

TEST_F(EeInterpreterRules, OverflowsAndTrapsRaiseAtTheInstructionAndWriteNothing)
{
  const uint64_t max32 = 0x7FFFFFFF, min32 = S(-0x80000000LL), max64 = 0x7FFFFFFFFFFFFFFF, min64 = 1ull << 63;
  const ExceptionCase cases[] = {
    {"ADD", R(0x20, kT0, kT1, kT2), {{kT0, max32}, {kT1, 1}}, 12},
    {"ADD into r0", R(0x20, kT0, kT1, 0), {{kT0, max32}, {kT1, 1}}, 12},
    {"ADDI into r0", I(8, kT0, 0, 1), {{kT0, max32}}, 12},
    {"SUB", R(0x22, kT0, kT1, kT2), {{kT0, min32}, {kT1, 1}}, 12},
    {"SUB of 0x80000000 from 0", R(0x22, 0, kT1, kT2), {{kT1, min32}}, 12},
    {"SUB of 0x80000000 from -1", R(0x22, kT0, kT1, kT2), {{kT0, S(-1)}, {kT1, min32}}, std::nullopt},
    {"DADD", R(0x2C, kT0, kT1, kT2), {{kT0, max64}, {kT1, 1}}, 12},
    {"DADDI into r0", I(24, kT0, 0, 1), {{kT0, max64}}, 12},
    {"DSUB", R(0x2E, kT0, kT1, kT2), {{kT0, min64}, {kT1, 1}}, 12},
    {"TEQ taken", R(0x34, kT0, kT1, 0), {{kT0, 7}, {kT1, 7}}, 13},
    {"TNE not taken", R(0x36, kT0, kT1, 0), {{kT0, 7}, {kT1, 7}}, std::nullopt},
    {"TGEU compares 64 bits unsigned", R(0x31, kT0, kT1, 0), {{kT0, min64}, {kT1, 1}}, 13},
    {"TLTI taken", I(1, kT0, 10, 0xFFFF), {{kT0, S(-2)}}, 13},
    {"TEQI not taken", I(1, kT0, 12, 5), {{kT0, 6}}, std::nullopt},
  };
  for (const ExceptionCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Outcome run = Execute({c.word}, c.registers);
    if (c.exception)
    {
      EXPECT_EQ(run.result.stop, EEProgramStop::UnmappedFetch);
      EXPECT_EQ(run.exception, *c.exception);
      EXPECT_EQ(run.epc, kCode);
      EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], kUntouched);
    }
    else
    {
      EXPECT_EQ(run.result.stop, EEProgramStop::Break);
      EXPECT_EQ(run.exception, 9u);
    }
    EXPECT_EQ(eeCpuRegs.gpr[0].u64[0], 0u);
  }
}

TEST_F(EeInterpreterRules, MisalignedAccessesAreDroppedAndTheProgramGoesOn)
{
  const uint32_t loads[] = {I(33, kT0, kT2, 1), I(37, kT0, kT2, 3), I(35, kT0, kT2, 2), I(39, kT0, kT2, 1),
                            I(55, kT0, kT2, 4)};
  for (uint32_t word : loads)
  {
    SCOPED_TRACE(word);
    const Outcome run = Execute({word}, {{kT0, kData}});
    EXPECT_EQ(run.result.stop, EEProgramStop::Break);
    EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], kUntouched);
  }
  const uint32_t stores[] = {I(41, kT0, kT1, 1), I(43, kT0, kT1, 2), I(63, kT0, kT1, 4)};
  for (uint32_t word : stores)
  {
    SCOPED_TRACE(word);
    const Outcome run = Execute({word, I(55, kT0, kT2, 0)}, {{kT0, kData}, {kT1, 0}});
    EXPECT_EQ(run.result.stop, EEProgramStop::Break);
    EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], 0xABABABABABABABAB);
  }
}

TEST_F(EeInterpreterRules, ALoadFromTheTimersCommitsTheCyclesForTheEventTest)
{
  const uint32_t lw = I(35, kT0, kT2, 0);
  Execute({lw}, {{kT0, kData}});
  EXPECT_EQ(eeCpuRegs.cycle, 0u);
  Execute({lw}, {{kT0, kTimers}});
  EXPECT_GT(eeCpuRegs.cycle, 0u);
  // Into register 0 the timer is read, but nothing is committed.
  Execute({I(35, kT0, 0, 0)}, {{kT0, kTimers}});
  EXPECT_EQ(eeCpuRegs.cycle, 0u);
}

TEST_F(EeInterpreterRules, SystemCallNumbersFoldToTheirLowByte)
{
  const uint32_t syscall = 0x0000000C;
  // -2 and 0x102 both set the video mode (a1 = 1: PAL) before the BIOS gets the call.
  for (uint64_t v1 : {S(-2), uint64_t{0x102}})
  {
    SCOPED_TRACE(v1);
    gsVideoMode = 0;
    const Outcome run = Execute({syscall}, {{kV1, v1}, {kA0, 0}, {kA1, 1}, {kA2, 0}});
    EXPECT_EQ(run.result.stop, EEProgramStop::UnmappedFetch);
    EXPECT_EQ(run.exception, 8u);
    EXPECT_EQ(run.epc, kCode);
    EXPECT_EQ(gsVideoMode, 3u);
  }
  // 111 with a count of 0 is answered here (during a fast boot) and returns without the exception.
  Outcome run = Execute({syscall}, {{kV1, 111}, {kA0, kData}, {kA1, 0}, {kA2, 0}},
                        [] { osdConfigParam2Settled = false; });
  EXPECT_EQ(run.result.stop, EEProgramStop::Break);
  // 127 without extended RAM goes to the BIOS and leaves v0 alone.
  run = Execute({syscall}, {{kV1, 127}, {kV0, 9}});
  EXPECT_EQ(run.exception, 8u);
  EXPECT_EQ(eeCpuRegs.gpr[kV0].u64[0], 9u);
}

TEST_F(EeInterpreterRules, ConsolePrintAndDeci2KputsReachTheConsoleBeforeTheBiosGetsTheCall)
{
  const uint32_t syscall = 0x0000000C;
  // The data page: a format at +0x100, a string at +0x200, a DECI2 block pointing at it at +0x300.
  const auto put = [](uint32_t address, const std::string& text) {
    eePokeBytes(address, text.c_str(), static_cast<uint32_t>(text.size() + 1));
  };
  Outcome run = Execute({syscall}, {{kV1, 117}, {kA0, kData + 0x100}, {kA1, 42}, {kA2, kData + 0x200}}, [&] {
    put(kData + 0x100, "n=%d %s\n");
    put(kData + 0x200, "guest");
  });
  EXPECT_EQ(run.result.console, "n=42 guest\n");
  EXPECT_EQ(run.exception, 8u);

  run = Execute({syscall}, {{kV1, 124}, {kA0, 16}, {kA1, kData + 0x300}}, [&] {
    put(kData + 0x200, "kputs\n");
    const uint32_t address = kData + 0x200;
    eePokeBytes(kData + 0x300, &address, 4);
  });
  EXPECT_EQ(run.result.console, "kputs\n");
  EXPECT_EQ(run.exception, 8u);
}

struct CommitCase
{
  int rate;
  uint32_t eighths;
  uint64_t added;
  uint32_t kept;
};

TEST(EeInterpreterCycles, CommitTurnsEighthsIntoCyclesAtTheConfiguredRate)
{
  const CommitCase cases[] = {
    {0, 180, 22, 4},   {0, 0, 1, 0},      {0, 7, 1, 7},      {2, 180, 11, 4},  {2, 40, 5, 8},
    {3, 400, 12, 16},  {1, 180, 16, 4},   {-1, 100, 21, 4},  {-1, 200, 31, 0}, {-2, 160, 35, 0},
  };
  const int saved_rate = g_emulator_config.Speedhacks.EECycleRate;
  for (const CommitCase& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", " << c.eighths << " eighths");
    g_emulator_config.Speedhacks.EECycleRate = c.rate;
    eeCpuRegs.cycle = 1000;
    intBlockCycles = c.eighths;
    intCommitBlockCycles();
    EXPECT_EQ(eeCpuRegs.cycle - 1000, c.added);
    EXPECT_EQ(intBlockCycles, c.kept);
  }
  g_emulator_config.Speedhacks.EECycleRate = saved_rate;
}

TEST_F(EeInterpreterRules, AnIdleLoopJumpsTimeToTheNextEventAndAnExceptionInTheSlotKeepsTheLastTarget)
{
  const bool saved = g_emulator_config.Speedhacks.WaitLoop;
  g_emulator_config.Speedhacks.WaitLoop = true;
  // beq $0, $0, -1 with a nop in the slot, at the address the BIOS idles at.
  constexpr uint32_t kIdle = 0x81FC0;
  const uint32_t loop[] = {I(4, 0, 0, 0xFFFF), 0};
  EEProgram program;
  program.segments.push_back({kIdle, std::vector<uint8_t>(sizeof(loop))});
  std::memcpy(program.segments[0].bytes.data(), loop, sizeof(loop));
  program.entry = kIdle;
  Error error;
  ASSERT_TRUE(machine.Load(program, &error)) << error.description;
  machine.Run(2, false);
  const uint64_t before = eeCpuRegs.cycle;
  eeCpuRegs.nextEventAt = before + 100000;
  machine.Run(2, false);
  EXPECT_GE(eeCpuRegs.cycle, before + 100000);
  EXPECT_EQ(intLastBranchTarget, kIdle);

  // A branch whose delay slot overflows does not complete.
  const Outcome run = Execute({I(4, 0, 0, 2), R(0x20, kT0, kT1, kT2)}, {{kT0, 0x7FFFFFFF}, {kT1, 1}},
                              [] { intLastBranchTarget = 0x1234; });
  EXPECT_EQ(run.exception, 12u);
  EXPECT_EQ(run.epc, kCode);
  EXPECT_NE(eeCpuRegs.cop0[Cop0::Cause] & 0x80000000u, 0u);
  EXPECT_EQ(intLastBranchTarget, 0x1234u);
  g_emulator_config.Speedhacks.WaitLoop = saved;
}

// Leaves intExecute when the booted program's entry point is reached.
class ExitAtEntry : public FakeBoot
{
public:
  using FakeBoot::FakeBoot;
  void OnElfEntryReached() override
  {
    FakeBoot::OnElfEntryReached();
    intExitExecution();
  }
};

TEST(EeInterpreterExecute, TheBootWatchFindsTheLoadersMainAndLeavesAtTheEntryPoint)
{
  // The BIOS jumps to the loader's start, which jumps on to its main routine, whose address the
  // call at 0x8209C names; main jumps to the program's entry point.
  constexpr uint32_t kBios = 0x81F00, kStart = 0x82000, kMainCall = 0x8209C, kMain = 0x82200, kEntry = 0x82300;
  const auto j = [](uint32_t op, uint32_t target) { return op << 26 | (target >> 2 & 0x03FFFFFF); };
  std::vector<uint8_t> bytes(0x500, 0);
  const auto put = [&](uint32_t address, uint32_t word) { std::memcpy(&bytes[address - kBios], &word, 4); };
  put(kBios, j(2, kStart));
  put(kStart, j(2, kMain));
  put(kMainCall, j(3, kMain));
  put(kMain, j(2, kEntry));

  EEProgramMachine machine;
  std::vector<std::string> calls;
  ExitAtEntry boot(&calls);
  boot.entry_reached = false;
  boot.entry = kEntry;
  EEProgram program;
  program.segments.push_back({kBios, bytes});
  program.entry = kBios;
  Error error;
  ASSERT_TRUE(machine.Load(program, &error)) << error.description;
  calls.clear();
  intExecute();
  EXPECT_EQ(eeloadMainAddress, kMain);
  EXPECT_EQ(calls, (std::vector<std::string>{"EeloadHook", "OnElfEntryReached"}));
  EXPECT_EQ(eeCpuRegs.pc, kEntry);
}

// A CPU-thread task may step the EE from the message pump of a running intExecute's event test
// (the machine paused at a vertical blank, then a task that steps it run in the same pump). The
// execution leaves afterwards through its own resume point, which the step must not have taken.
TEST(EeInterpreterExecute, AStepTakenInsideTheEventTestLeavesTheExecutionItsExit)
{
  constexpr uint32_t kBranchToSelf = 0x1000FFFF;
  EEProgramMachine machine;
  Error error;
  ASSERT_TRUE(machine.Load(EEProgramFromWords(kCode, {kBranchToSelf, 0}), &error)) << error.description;
  machine.frame.on_vsync = [] {
    EeInterpreterProvider.Step();
    intExitExecution();
  };
  intExecute();
  EXPECT_EQ(machine.frame.vsyncs, 1);
  EXPECT_TRUE(eeCpuRegs.pc == kCode || eeCpuRegs.pc == kCode + 4) << eeCpuRegs.pc;
  EXPECT_FALSE(intExitRequested);
}

// The debugger's side: breakpoints at chosen addresses and a switch for memory checks.
class DebuggerLinks : public EeLinks
{
public:
  DebuggerLinks() { Ee::SetLinks(this); }
  ~DebuggerLinks() override { Ee::SetLinks(nullptr); }
  bool HasBreakpointAt(uint32_t address) override { return breakpoints.count(address) != 0; }
  bool HasMemoryChecks() override { return memory_checks; }

  std::set<uint32_t> breakpoints;
  bool memory_checks = false;
};

TEST_F(EeInterpreterRules, BreakpointAndMemoryCheckQueriesLookIntoTheDelaySlot)
{
  // A branch with a load in its slot, another load, and a nop.
  Execute({I(4, 0, 0, 4), I(35, kT0, kT2, 0), I(35, kT0, kT2, 0), 0}, {{kT0, kData}});
  DebuggerLinks links;
  links.breakpoints = {kCode, kCode + 4};
  EXPECT_EQ(eeBreakpointFlagsAt(kCode), 3);
  EXPECT_EQ(eeBreakpointFlagsAt(kCode + 4), 1);
  EXPECT_EQ(eeBreakpointFlagsAt(kCode + 12), 0);

  EXPECT_EQ(eeMemoryCheckKindAt(kCode), 0);
  links.memory_checks = true;
  EXPECT_EQ(eeMemoryCheckKindAt(kCode), 2);
  EXPECT_EQ(eeMemoryCheckKindAt(kCode + 8), 1);
  EXPECT_EQ(eeMemoryCheckKindAt(kCode + 12), 0);
}

} // namespace
