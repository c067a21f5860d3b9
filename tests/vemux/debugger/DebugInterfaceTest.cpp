// The EE's and the IOP's debug interfaces over live machines: which addresses the debugger may
// touch, register categories and names, values both ways between the interface and the register
// files, the text forms, and out-of-range categories and indexes.
#include "IopTestMachine.h"
#include "RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/debugger/R3000DebugInterface.h"
#include "vemux/debugger/R5900DebugInterface.h"
#include "vemux/debugger/SymbolGuardian.h"
#include "vemux/debugger/SymbolImporter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCode = 0x00100000;

class EeDebugInterfaceTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    EEProgram program = EEProgramFromWords(kCode, {0x24020007, 0x00000000});
    program.mappings.push_back({0x80000000, 0x00100000, 0x00000000});
    program.mappings.push_back({0xBFC00000, 0x00001000, 0x1FC00000});
    program.mappings.push_back({0x12000000, 0x00002000, 0x12000000});
    Error error;
    ASSERT_TRUE(machine.Load(program, &error)) << error.description;
  }

  R5900DebugInterface& ee = g_ee_debug_interface;
  EEProgramMachine machine;
};

struct ValidCase
{
  uint32_t address;
  bool valid;
};

constexpr ValidCase kEeAddresses[] = {
  {0x00000000, false},  // the kernel's lowest 512 KiB, through segment 0
  {0x0007FFFC, false},
  {kCode, true},
  {0x80000000, true},   // the same RAM through kseg0
  {0xBFC00000, true},   // the BIOS window
  {0x30000000, false},  // segment 3: never
  {0x60000000, false},
  {0x9FBFFFFC, false},  // below the BIOS window in segment 9
};

TEST_F(EeDebugInterfaceTest, OnlyAddressesOfTheDebuggersSegmentsAreRead)
{
  for (const ValidCase& c : kEeAddresses)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.address);
    EXPECT_EQ(ee.IsAddressValid(c.address), c.valid);
    bool valid = !c.valid;
    const uint32_t value = ee.ReadU32(c.address, &valid);
    EXPECT_EQ(valid, c.valid);
    if (!c.valid)
    {
      EXPECT_EQ(value, 0xFFFFFFFFu);
    }
  }
  bool valid = true;
  EXPECT_EQ(ee.ReadU8(0x30000000, &valid), 0xFF);
  EXPECT_EQ(ee.ReadU64(0x30000000, &valid), ~uint64_t{0});
  EXPECT_EQ(ee.ReadU128(0x30000000, &valid), u128::From64(~uint64_t{0}, ~uint64_t{0}));
  EXPECT_FALSE(valid);
  EXPECT_EQ(ee.ReadU32(kCode, nullptr), 0x24020007u);
}

TEST_F(EeDebugInterfaceTest, WritesReachMemoryOnlyWhereTheAddressIsValid)
{
  EXPECT_TRUE(ee.WriteU32(kCode + 8, 0x11223344));
  EXPECT_TRUE(ee.WriteU16(kCode + 12, 0x5566));
  EXPECT_TRUE(ee.WriteU128(kCode + 16, u128::From64(0x0102030405060708ull, 0x1112131415161718ull)));
  EXPECT_EQ(machine.Peek(kCode + 8, 6), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x66, 0x55}));
  EXPECT_EQ(ee.ReadU64(kCode + 24, nullptr), 0x1112131415161718ull);
  EXPECT_FALSE(ee.WriteU32(0x00000100, 1));
  EXPECT_FALSE(ee.WriteU64(0x30000000, 1));
  EXPECT_EQ(machine.Peek(0x100, 4), (std::vector<uint8_t>{0, 0, 0, 0}));

  const uint8_t bytes[4] = {0x44, 0x33, 0x22, 0x11};
  EXPECT_TRUE(ee.BlockEquals(kCode + 8, bytes, 4));
  uint8_t read[4] = {};
  EXPECT_TRUE(ee.ReadBlock(kCode + 8, read, 4));
  EXPECT_EQ(std::memcmp(read, bytes, 4), 0);
  EXPECT_EQ(ee.DisassembleAt(kCode, true), "li\tv0, 0x7");
  EXPECT_EQ(ee.DisassembleAt(kCode, false), "addiu\tv0,zero, 0x7");
}

struct CategoryCase
{
  int category;
  const char* name;
  int width;
  int count;
  bool isFloat;
};

constexpr CategoryCase kEeCategories[] = {
  {0, "GPR", 128, 35, false}, {1, "CP0", 32, 32, false},   {2, "FPR", 32, 32, true},  {3, "FCR", 32, 32, false},
  {4, "VU0f", 128, 33, true}, {5, "VU0i", 32, 32, false},  {6, "GS", 64, 19, false},  {7, "Invalid", 0, 0, false},
  {-1, "Invalid", 0, 0, false},
};

TEST_F(EeDebugInterfaceTest, CategoriesHaveTheirNamesWidthsAndCounts)
{
  EXPECT_EQ(ee.GetCategoryCount(), 7);
  for (const CategoryCase& c : kEeCategories)
  {
    SCOPED_TRACE(c.category);
    EXPECT_STREQ(ee.GetCategoryName(c.category), c.name);
    EXPECT_EQ(ee.GetRegisterWidth(c.category), c.width);
    EXPECT_EQ(ee.CountRegisters(c.category), c.count);
    EXPECT_EQ(ee.IsFloatCategory(c.category), c.isFloat);
  }
  struct Name
  {
    int category, index;
    const char* name;
  };
  const Name names[] = {{0, 29, "sp"}, {0, 32, "pc"}, {0, 34, "lo"},        {1, 12, "Status"}, {2, 3, "f03"},
                        {3, 31, "fcr31"}, {4, 32, "ACC"}, {5, 27, "CMSAR0"}, {6, 0, "PMODE"},  {6, 18, "SIGLBLID"},
                        {0, 35, "Invalid"}, {6, 19, "Invalid"}, {1, -1, "Invalid"}, {9, 0, "Invalid"}};
  for (const Name& n : names)
    EXPECT_STREQ(ee.NameOfRegister(n.category, n.index), n.name) << n.category << "/" << n.index;
}

TEST_F(EeDebugInterfaceTest, ValuesSetThroughTheInterfaceReachTheRegisterFilesAndBack)
{
  const u128 value = u128::From64(0x1111111122222222ull, 0x3333333344444444ull);
  ee.SetRegisterValue(0, 5, value);
  EXPECT_EQ(eeCpuRegs.gpr[5], value);
  ee.SetRegisterValue(0, 33, value);
  EXPECT_EQ(eeCpuRegs.hi, value);
  EXPECT_EQ(ee.ReadHi(), value);
  ee.SetRegisterValue(0, 32, value);
  EXPECT_EQ(eeCpuRegs.pc, 0x22222222u);
  EXPECT_EQ(ee.GetProgramCounter(), 0x22222222u);
  ee.SetRegisterValue(1, 12, value);
  EXPECT_EQ(eeCpuRegs.cop0[12], 0x22222222u);
  ee.SetRegisterValue(2, 7, value);
  EXPECT_EQ(eeFpuRegs.fpr[7], 0x22222222u);
  ee.SetRegisterValue(3, 31, value);
  EXPECT_EQ(eeFpuRegs.fcr[31], 0x22222222u);
  ee.SetRegisterValue(4, 3, value);
  EXPECT_EQ(vu0Regs.VF[3].lane[3], 0x33333333u);
  ee.SetRegisterValue(4, 32, value);
  EXPECT_EQ(vu0Regs.ACC.lane[0], 0x22222222u);
  ee.SetRegisterValue(5, 16, value);
  EXPECT_EQ(vu0Regs.VI[16].lane[0], 0x22222222u);

  eeCpuRegs.lo = u128::From64(5, 6);
  eeCpuRegs.cop0[9] = 0xABCD;
  eeFpuRegs.fcr[0] = 0x2E30;
  vu0Regs.VF[31].lane[1] = 0x3F800000;
  vu0Regs.VI[3].lane[0] = 0x1234;
  EXPECT_EQ(ee.GetRegisterValue(0, 34), u128::From64(5, 6));
  EXPECT_EQ(ee.ReadLo(), u128::From64(5, 6));
  EXPECT_EQ(ee.GetRegisterValue(1, 9), u128::From64(0xABCD));
  EXPECT_EQ(ee.GetRegisterValue(3, 0), u128::From64(0x2E30));
  EXPECT_EQ(ee.GetRegisterValue(4, 31).u32[1], 0x3F800000u);
  EXPECT_EQ(ee.GetRegisterValue(5, 3), u128::From64(0x1234));

  ee.SetProgramCounter(kCode);
  EXPECT_EQ(eeCpuRegs.pc, kCode);
  eeCpuRegs.cycle = 0x123456789ull;
  EXPECT_EQ(ee.GetCycleCount(), 0x23456789u);
}

TEST_F(EeDebugInterfaceTest, GsRegistersGoThroughTheWindow)
{
  ee.SetRegisterValue(6, 14, u128::From64(0x00FF8040ull));  // BGCOLOR
  EXPECT_EQ(ee.GetRegisterValue(6, 14).u64[0], 0x00FF8040ull);
  ee.SetRegisterValue(6, 18, u128::From64(0x123456789Aull));  // SIGLBLID
  EXPECT_EQ(ee.GetRegisterValue(6, 18).u64[0], 0x123456789Aull);
}

TEST_F(EeDebugInterfaceTest, TextsFollowTheCategory)
{
  eeFpuRegs.fpr[1] = 0x3F800000;
  EXPECT_EQ(ee.GetRegisterText(2, 1), "1.000000");
  eeFpuRegs.fpr[2] = 0xC0490FDB;
  EXPECT_EQ(ee.GetRegisterText(2, 2), "-3.141593");
  eeCpuRegs.pc = kCode;
  EXPECT_EQ(ee.GetRegisterText(0, 32), "0x00100000.00000000.00000000.00000000");
  eeCpuRegs.gpr[4] = u128::From64(0x0000000200000001ull, 0x0000000400000003ull);
  EXPECT_EQ(ee.GetRegisterText(0, 4), "0x00000001.00000002.00000003.00000004");
  EXPECT_EQ(ee.GetRegisterText(5, 1), "");
  EXPECT_EQ(ee.GetRegisterText(6, 0), "");
  EXPECT_EQ(ee.GetRegisterText(7, 0), "");
}

TEST_F(EeDebugInterfaceTest, OutOfRangeCategoriesAndIndexesReadZeroAndWriteNothing)
{
  const EeCpuRegisters before = eeCpuRegs;
  const EeFpuRegisters fpuBefore = eeFpuRegs;
  const u128 ones = u128::From64(~uint64_t{0}, ~uint64_t{0});
  const int cases[][2] = {{0, 35}, {0, -1}, {1, 32}, {2, 32}, {3, 40}, {4, 33}, {5, 32}, {6, 19}, {7, 0}, {-1, 0}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c[0] << "/" << c[1]);
    ee.SetRegisterValue(c[0], c[1], ones);
    EXPECT_EQ(ee.GetRegisterValue(c[0], c[1]), u128::From64(0));
  }
  EXPECT_EQ(std::memcmp(&before, &eeCpuRegs, sizeof(before)), 0);
  EXPECT_EQ(std::memcmp(&fpuBefore, &eeFpuRegs, sizeof(fpuBefore)), 0);
}

TEST_F(EeDebugInterfaceTest, TheEeInterfaceNamesItsProcessorAndSymbols)
{
  EXPECT_EQ(ee.GetCpuKind(), DebugCpu::Ee);
  EXPECT_EQ(&ee.SymbolStore(), &g_ee_symbol_guardian);
  EXPECT_EQ(ee.ImporterOrNull(), &g_ee_symbol_importer);
  EXPECT_TRUE(ee.ListModules().empty());
  EXPECT_TRUE(ee.ListBiosThreads().empty());

  // The COP0 condition: every channel D_PCR enables has its D_STAT bit set.
  eeHwRegister32(EeReg::DmacPcr) = 0x00000005;
  eeHwRegister32(EeReg::DmacStat) = 0x00000004;
  EXPECT_FALSE(ee.GetCop0Condition());
  eeHwRegister32(EeReg::DmacStat) = 0x00000005;
  EXPECT_TRUE(ee.GetCop0Condition());
  eeHwRegister32(EeReg::DmacPcr) = 0x00010400;
  eeHwRegister32(EeReg::DmacStat) = 0;
  EXPECT_TRUE(ee.GetCop0Condition()) << "bits above 9 do not count";
}

class IopDebugInterfaceTest : public IopTest
{
protected:
  R3000DebugInterface& iop = g_iop_debug_interface;
};

constexpr ValidCase kIopAddresses[] = {
  {0x00000000, true},  {0x001FFFFC, true},  {0x00200000, false}, {0x80001000, true},  {0xA01FFFFC, true},
  {0x1FC00000, true},  {0xBFC00000, true},  {0x1D000000, true},  {0xBD000010, true},  {0x1F400000, true},
  {0x1F9FFFFC, true},  {0x1FA00000, false}, {0x1F000000, false}, {0x10000000, false},
};

TEST_F(IopDebugInterfaceTest, OnlyRamBiosAndRegisterAreasAreValid)
{
  for (const ValidCase& c : kIopAddresses)
    EXPECT_EQ(iop.IsAddressValid(c.address), c.valid) << std::hex << c.address;
  bool valid = true;
  EXPECT_EQ(iop.ReadU32(0x00200000, &valid), 0xFFFFFFFFu);
  EXPECT_FALSE(valid);
  EXPECT_FALSE(iop.WriteU32(0x00200000, 1));
  iopWriteMem32(0x1000, 0xCAFEF00D);
  EXPECT_EQ(iop.ReadU32(0x1000, &valid), 0xCAFEF00Du);
  EXPECT_TRUE(valid);
  EXPECT_EQ(iop.ReadU16(0x1002, &valid), 0xCAFEu);
}

TEST_F(IopDebugInterfaceTest, WideValuesAreInvalidToReadAndWrittenAsWords)
{
  bool valid = true;
  EXPECT_EQ(iop.ReadU64(0x1000, &valid), ~uint64_t{0});
  EXPECT_FALSE(valid);
  valid = true;
  EXPECT_EQ(iop.ReadU128(0x1000, &valid), u128::From64(~uint64_t{0}, ~uint64_t{0}));
  EXPECT_FALSE(valid);

  EXPECT_TRUE(iop.WriteU64(0x2000, 0x1122334455667788ull));
  EXPECT_EQ(iopReadMem32(0x2000), 0x55667788u);
  EXPECT_EQ(iopReadMem32(0x2004), 0x11223344u);
  EXPECT_TRUE(iop.WriteU128(0x3000, u128::From64(0x0000000200000001ull, 0x0000000400000003ull)));
  EXPECT_EQ(iopReadMem32(0x300C), 4u);
  EXPECT_FALSE(iop.WriteU64(0x00200000, 1));
  const uint8_t bytes[4] = {0x88, 0x77, 0x66, 0x55};
  EXPECT_TRUE(iop.BlockEquals(0x2000, bytes, 4));
}

TEST_F(IopDebugInterfaceTest, RegistersRoundTripAndOutOfRangeReadsAllOnes)
{
  EXPECT_EQ(iop.GetCategoryCount(), 1);
  EXPECT_STREQ(iop.GetCategoryName(0), "GPR");
  EXPECT_STREQ(iop.GetCategoryName(1), "Invalid");
  EXPECT_EQ(iop.GetRegisterWidth(0), 32);
  EXPECT_EQ(iop.CountRegisters(0), 35);
  EXPECT_EQ(iop.CountRegisters(1), 0);
  EXPECT_STREQ(iop.NameOfRegister(0, 31), "ra");
  EXPECT_STREQ(iop.NameOfRegister(0, 32), "pc");
  EXPECT_STREQ(iop.NameOfRegister(0, 35), "Invalid");

  iop.SetRegisterValue(0, 8, u128::From64(0xFFFFFFFF12345678ull, 7));
  EXPECT_EQ(iopCpuRegs.gpr[8], 0x12345678u);
  iop.SetRegisterValue(0, 32, u128::From64(0x1000));
  EXPECT_EQ(iopCpuRegs.pc, 0x1000u);
  EXPECT_EQ(iop.GetProgramCounter(), 0x1000u);
  iopCpuRegs.hi = 0xAAAA;
  iopCpuRegs.lo = 0xBBBB;
  EXPECT_EQ(iop.GetRegisterValue(0, 33), u128::From64(0xAAAA));
  EXPECT_EQ(iop.ReadLo(), u128::From64(0xBBBB));
  EXPECT_EQ(iop.GetRegisterText(0, 34), "0x0000BBBB.00000000.00000000.00000000");

  const IopCpuRegisters before = iopCpuRegs;
  for (const auto& c : {std::pair{0, 35}, {0, -1}, {1, 0}})
  {
    iop.SetRegisterValue(c.first, c.second, u128::From64(1));
    EXPECT_EQ(iop.GetRegisterValue(c.first, c.second), u128::From64(0xFFFFFFFF));
    EXPECT_EQ(iop.GetRegisterText(c.first, c.second), "Invalid");
  }
  EXPECT_EQ(std::memcmp(&before, &iopCpuRegs, sizeof(before)), 0);

  EXPECT_EQ(iop.GetCpuKind(), DebugCpu::Iop);
  EXPECT_EQ(&iop.SymbolStore(), &g_iop_symbol_guardian);
  EXPECT_EQ(iop.ImporterOrNull(), nullptr);
  EXPECT_FALSE(iop.GetCop0Condition());
  EXPECT_FALSE(iop.IsFloatCategory(0));
  iopWriteMem32(0x1000, 0x24020007);
  EXPECT_EQ(iop.DisassembleAt(0x1000, true), "li\tv0, 0x7");
}

} // namespace
