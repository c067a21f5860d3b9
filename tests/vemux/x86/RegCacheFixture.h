#pragma once

#include "common/emitter/GeneratedFunction.h"
#include "common/emitter/SentinelCall.h"

#include "common/RecompilerCodeArea.h"
#include "common/U128.h"
#include "common/emitter/CodePosition.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/CompileState.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/MicroVuLinks.h"
#include "vemux/x86/RegCache/RegCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

inline constexpr int R = AllocMode::Read, W = AllocMode::Write;

inline x86Emitter::RegOperand Reg64(int reg)
{
  return x86Emitter::RegOperand{8, reg};
}
inline x86Emitter::RegOperand Xmm(int xmm)
{
  return x86Emitter::RegOperand{16, xmm};
}

// A mask with a bit per register.
inline uint32_t Bits(std::initializer_list<int> regs)
{
  uint32_t mask = 0;
  for (int reg : regs)
    mask |= 1u << reg;
  return mask;
}

// A clean register cache between blocks: empty tables, only r0 known, no fast memory (so RBP may
// be handed out and R8 may not), no code base, a usage record in which nothing is used later,
// and register files filled with distinct patterns. Generated code runs from the start of the
// recompiler code area, near the register files.
class RegCacheTest : public ::testing::Test
{
public:
  void SetUp() override
  {
    m_recompiler = g_emulator_config.Cpu.Recompiler.bitset;
    g_emulator_config.Cpu.Recompiler.EnableEE = true;
    g_emulator_config.Cpu.Recompiler.EnableFastmem = false;
    x86Emitter::SetCodeBase(nullptr);
    _resetX86Table();
    _resetXMMTable();
    eeRecConstMask = eeRecConstFlushed = 1;
    iopRecConstMask = iopRecConstFlushed = 1;
    recPcFlushed = recCodeFlushed = false;
    recBranchKind = 0;
    recInstUsageClear(&usage);
    std::memset(usage.gpr, 0, sizeof(usage.gpr));
    std::memset(usage.fpr, 0, sizeof(usage.fpr));
    std::memset(usage.vf, 0, sizeof(usage.vf));
    std::memset(usage.vi, 0, sizeof(usage.vi));
    recCurrentUsage = &usage;
    FillRegisterFiles();
    // Code that no test runs goes to a scratch part of the code area.
    m_codePointer = x86Emitter::GetCodePointer();
    x86Emitter::SetCodePointer(RecompilerCodeArea::Base() + RecompilerCodeArea::kEeOffset + 0x200000);
  }
  void TearDown() override
  {
    recCurrentUsage = nullptr;
    x86Emitter::SetCodePointer(m_codePointer);
    g_emulator_config.Cpu.Recompiler.bitset = m_recompiler;
    MicroVu::SetLinks(nullptr);
  }

  static void FillRegisterFiles()
  {
    for (int i = 0; i < 32; i++)
    {
      eeCpuRegs.gpr[i] = u128::From64(0x1000000000000000ull * (i & 15) + 0x0101010101010101ull * i,
                                       0xA0A0A0A000000000ull + i);
      eeFpuRegs.fpr[i] = 0x3F800000u + static_cast<uint32_t>(i);
      eeFpuRegs.fcr[i] = 0xFC000000u + static_cast<uint32_t>(i);
      for (int lane = 0; lane < 4; lane++)
      {
        vu0Regs.VF[i].lane[lane] = 0x40000000u + static_cast<uint32_t>(i * 16 + lane);
        vu0Regs.VI[i].lane[lane] = lane == 0 ? 0xDEAD0000u | (0xBE00u + static_cast<uint32_t>(i)) : 0;
      }
      iopCpuRegs.gpr[i] = 0x1F000000u + static_cast<uint32_t>(i);
    }
    eeCpuRegs.gpr[0] = u128::From64(0, 0);
    eeCpuRegs.hi = u128::From64(0x4848484848484848ull, 0x4949494949494949ull);
    eeCpuRegs.lo = u128::From64(0x4C4C4C4C4C4C4C4Cull, 0x4D4D4D4D4D4D4D4Dull);
    eeFpuRegs.acc = 0x3FC00000;
    for (int lane = 0; lane < 4; lane++)
      vu0Regs.ACC.lane[lane] = 0x41000000u + static_cast<uint32_t>(lane);
    iopCpuRegs.gpr[0] = 0;
    iopCpuRegs.hi = 0x1F0000A0;
    iopCpuRegs.lo = 0x1F0000A1;
  }

  // Writes a generated function around the body and calls it with sentinels in the registers the
  // Windows x64 convention keeps; they must come back.
  static void Run(const std::function<void()>& body)
  {
    FunctionWriter writer;
    const void* function = writer.Write(body, FrameShape{false, true, 0});
    uint64_t changed = ~uint64_t{0};
    CallWithSentinels(function, 0, 0, &changed);
    EXPECT_EQ(changed, 0u) << "callee-saved registers changed";
  }

  // The bytes an emission writes at a fixed place of the code area, where the register files are
  // in reach.
  static std::vector<uint8_t> Emitted(const std::function<void()>& emit)
  {
    uint8_t* const start = RecompilerCodeArea::Base() + RecompilerCodeArea::kEeOffset + 0x100000;
    uint8_t* const saved = x86Emitter::GetCodePointer();
    x86Emitter::SetCodePointer(start);
    emit();
    std::vector<uint8_t> bytes(start, x86Emitter::GetCodePointer());
    x86Emitter::SetCodePointer(saved);
    return bytes;
  }

  static uint32_t X86InUse()
  {
    uint32_t mask = 0;
    for (int reg = 0; reg < 16; reg++)
      mask |= X86AllocTable[reg].inUse ? 1u << reg : 0;
    return mask;
  }
  static uint32_t XmmInUse()
  {
    uint32_t mask = 0;
    for (int xmm = 0; xmm < 16; xmm++)
      mask |= XmmAllocTable[xmm].inUse ? 1u << xmm : 0;
    return mask;
  }

  static void SetX86(int reg, int kind, int index, int mode)
  {
    X86AllocTable[reg] = X86RegEntry{1, static_cast<int8_t>(index), static_cast<uint8_t>(mode), 0,
                                     static_cast<uint8_t>(kind), 0};
  }
  static void SetXmm(int xmm, int kind, int index, int mode)
  {
    XmmAllocTable[xmm] = XmmRegEntry{1, static_cast<int8_t>(index), static_cast<uint8_t>(kind),
                                     static_cast<uint8_t>(mode), 0, 0};
  }

  EeInstUsage usage;

private:
  uint32_t m_recompiler = 0;
  uint8_t* m_codePointer = nullptr;
};
