// The VU machine of the interpreter's tests with both recompiler units reset and a
// block compiler that records what it is asked for. A recorded block does what the test scripted
// for it (set TPC, spend cycles) and leaves the run. Configuration, memory and the compiler are
// put back afterwards.
#pragma once

#include "tests/vemux/VU/VuMachineFixture.h"

#include "common/Error.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuProgramCache.h"
#include "vemux/x86/microVU/MicroVuProviders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <xmmintrin.h>

struct RecordedCompile
{
  int unit;
  uint32_t pc;
  MvuPipelineState state;
  // MXCSR while the block was compiled.
  uint32_t mxcsr;
};

// What the next compiled blocks do when they run. Every block stores MXCSR into s_blockMxcsr.
struct ScriptedBlock
{
  // Byte address left in TPC; -1 keeps it.
  int64_t tpc = -1;
  // Subtracted from the unit's cyclesLeft.
  int32_t cycles = 0;
  // Clears the unit's running bit in VPU-STAT.
  bool stop = false;
  // Bytes of padding written into the block (to fill the code area).
  uint32_t padding = 0;
  // The block's micro-memory range: pc to pc + rangeBytes.
  uint32_t rangeBytes = 16;
};

class MicroVuTest : public VuMachineTest
{
protected:
  void SetUp() override
  {
    VuMachineTest::SetUp();
    Error error;
    ASSERT_TRUE(mVUSetUpUnits(&error)) << error.description;
    s_compiles.clear();
    s_script = {};
    mVUSetBlockCompiler(Record);
    mVUResetUnit(mvuUnit0);
    mVUResetUnit(mvuUnit1);
  }

  void TearDown() override
  {
    mVUSetBlockCompiler(nullptr);
    mVUResetUnit(mvuUnit0);
    mVUResetUnit(mvuUnit1);
    VuMachineTest::TearDown();
  }

  // Starts the unit at instruction index `tpc` with its programs started at byte `start`.
  static void Start(int unit, uint32_t tpc, uint32_t start = 0)
  {
    vuControl(Regs(unit), VuReg::Tpc) = tpc;
    Regs(unit).startPC = start;
    vpuStat() |= unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
  }

  static void Run(int unit, uint32_t cycles)
  {
    if (unit == 0)
      vu0Recompiler.ExecuteCycles(cycles);
    else
      vu1Recompiler.ExecuteCycles(cycles);
  }

  static void* Record(MicroVuUnit& unit, uint32_t pc, const MvuPipelineState& state)
  {
    using namespace x86Emitter;
    s_compiles.push_back({static_cast<int>(unit.index), pc, state, _mm_getcsr()});
    mVUMarkRange(unit, pc, true);
    mVUMarkRange(unit, pc + s_script.rangeBytes, false);
    void* const entry = GetCodePointer();
    VuRegisters& regs = vuRegisterFiles[unit.index];
    EmitStmxcsr(Sized(&s_blockMxcsr, 4));
    if (s_script.tpc >= 0)
      EmitMovMemImm(Sized(&regs.VI[VuReg::Tpc], 4), static_cast<int32_t>(s_script.tpc));
    if (s_script.cycles)
      EmitAluMemImm(kSub, Sized(&unit.cyclesLeft, 4), s_script.cycles);
    if (s_script.stop)
      EmitAluMemImm(kAnd, Sized(&vpuStat(), 4), ~static_cast<int32_t>(unit.index == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running));
    for (uint32_t i = 0; i < s_script.padding; i++)
      EmitNop();
    EmitJumpToPointer(kCondAlways, unit.exit);
    MvuBlock block{};
    block.pState = state;
    block.entry = entry;
    mVUAddBlock(*BlockList(unit, pc), block, unit);
    return entry;
  }

  static MvuBlockList* BlockList(MicroVuUnit& unit, uint32_t pc) { return unit.current->blocks[pc / 8]; }

  static x86Emitter::MemOperand Sized(const void* address, int size)
  {
    x86Emitter::MemOperand mem = x86Emitter::MakeMemAtPointer(address);
    mem.access_size = size;
    return mem;
  }

  static inline std::vector<RecordedCompile> s_compiles;
  static inline ScriptedBlock s_script;
  static inline uint32_t s_blockMxcsr;
};
