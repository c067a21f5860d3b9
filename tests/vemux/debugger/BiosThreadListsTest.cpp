// The BIOS thread and module lists, walked from guest memory the test lays out as the kernels do:
// the EE thread table, the IOP thread blocks and module records, their bounds and their failures.
#include "IopTestMachine.h"
#include "RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "vemux/EE/EeBiosCalls.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IopBios/IopHleHooks.h"
#include "vemux/debugger/BiosThreadLists.h"
#include "vemux/debugger/BreakpointManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class LiveMachine final : public DebuggerVmLinks
{
public:
  bool IsVMLive() override { return true; }
};

class IopListsTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
    Debugger::SetVmLinks(&live);
    iopThreadListAddress = 0x1000;
    iopModuleListAddress = 0x1004;
  }
  void TearDown() override
  {
    iopThreadListAddress = 0;
    iopModuleListAddress = 0;
    Debugger::SetVmLinks(nullptr);
    IopTest::TearDown();
  }

  // `count` thread blocks from 0x10000, 64 bytes apart, linked in order.
  static void LayThreads(uint32_t count)
  {
    iopWriteMem32(0x1000, count ? 0x10000 : 0);
    for (uint32_t i = 0; i < count; i++)
    {
      const uint32_t block = 0x10000 + 64 * i;
      iopWriteMem16(block + 8, 0x7F01);
      iopWriteMem16(block + 10, static_cast<uint16_t>(i + 1));
      iopWriteMem8(block + 12, 1);
      iopWriteMem16(block + 14, 0xFFFF);
      iopWriteMem32(block + 16, 0x30000);
      iopWriteMem16(block + 28, static_cast<uint16_t>(i % 9));
      iopWriteMem32(block + 32, 0x40 + i);
      iopWriteMem32(block + 36, i + 1 < count ? block + 64 : 0);
      iopWriteMem32(block + 56, 0x50000 + i);
    }
    iopWriteMem32(0x30000 + 140, 0x60000);
  }

  // `count` module records from 0x80000, 48 bytes apart; the first has no name.
  static void LayModules(uint32_t count)
  {
    iopWriteMem32(0x1004, count ? 0x80000 : 0);
    const char name[] = "cdvdman";
    for (uint32_t i = 0; i < sizeof(name); i++)
      iopWriteMem8(0x7F000 + i, static_cast<uint8_t>(name[i]));
    for (uint32_t i = 0; i < count; i++)
    {
      const uint32_t record = 0x80000 + 48 * i;
      iopWriteMem32(record, i + 1 < count ? record + 48 : 0);
      iopWriteMem32(record + 4, i == 0 ? 0 : 0x7F000);
      iopWriteMem16(record + 8, 0x0102);
      for (uint32_t offset = 16; offset <= 36; offset += 4)
        iopWriteMem32(record + offset, offset * 0x100 + i);
    }
  }

  LiveMachine live;
};

TEST_F(IopListsTest, ThreadBlocksAreCopiedWithTheirWaitKindsMapped)
{
  LayThreads(9);
  const auto threads = CollectIopThreads();
  ASSERT_EQ(threads.size(), 9u);
  const uint32_t kinds[9] = {0, 2, 3, 1, 4, 5, 6, 7, 0};
  for (uint32_t i = 0; i < 9; i++)
  {
    SCOPED_TRACE(i);
    EXPECT_EQ(threads[i]->GetThreadId(), i + 1);
    EXPECT_EQ(threads[i]->GetWaitKind(), kinds[i]);
    EXPECT_EQ(threads[i]->GetWaitTarget(), 0x40 + i);
    EXPECT_EQ(threads[i]->GetStartAddress(), 0x50000 + i);
  }
  EXPECT_EQ(threads[0]->GetPriority(), 65535u);
  EXPECT_EQ(threads[0]->GetRawStatus(), 1u);
  EXPECT_EQ(threads[0]->GetStackPointer(), 0x30000u);
  EXPECT_EQ(threads[0]->GetCurrentPc(), 0x60000u);
}

TEST_F(IopListsTest, ThreadListsEndWholeOrNotAtAll)
{
  LayThreads(1001);
  EXPECT_EQ(CollectIopThreads().size(), 1001u);
  LayThreads(1002);
  EXPECT_TRUE(CollectIopThreads().empty());
  LayThreads(5);
  iopWriteMem16(0x10000 + 2 * 64 + 8, 0);
  EXPECT_TRUE(CollectIopThreads().empty());
  // A list that loops back on itself ends at the bound.
  LayThreads(3);
  iopWriteMem32(0x10000 + 2 * 64 + 36, 0x10000);
  EXPECT_TRUE(CollectIopThreads().empty());
  LayThreads(0);
  EXPECT_TRUE(CollectIopThreads().empty());
}

TEST_F(IopListsTest, ModuleRecordsAreReadUntilTheirBounds)
{
  LayModules(2);
  const std::vector<IopModuleRecord> modules = CollectIopModules();
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(modules[0].name, "(NULL)");
  EXPECT_EQ(modules[1].name, "cdvdman");
  EXPECT_EQ(modules[1].version, 0x0102);
  EXPECT_EQ(modules[1].entryAddress, 0x1001u);
  EXPECT_EQ(modules[1].gpValue, 0x1401u);
  EXPECT_EQ(modules[1].textAddress, 0x1801u);
  EXPECT_EQ(modules[1].textSize, 0x1C01u);
  EXPECT_EQ(modules[1].dataSize, 0x2001u);
  EXPECT_EQ(modules[1].bssSize, 0x2401u);

  LayModules(1001);
  EXPECT_EQ(CollectIopModules().size(), 1001u);
  LayModules(1002);
  EXPECT_TRUE(CollectIopModules().empty());
  LayModules(2);
  iopWriteMem32(0x80000, iopRamSize);
  EXPECT_TRUE(CollectIopModules().empty());
}

TEST_F(IopListsTest, NothingIsListedWithoutALiveMachineOrAnAnchor)
{
  LayThreads(2);
  LayModules(2);
  Debugger::SetVmLinks(nullptr);
  EXPECT_TRUE(CollectIopThreads().empty());
  EXPECT_TRUE(CollectIopModules().empty());
  Debugger::SetVmLinks(&live);
  iopThreadListAddress = 0;
  iopModuleListAddress = 0;
  EXPECT_TRUE(CollectIopThreads().empty());
  EXPECT_TRUE(CollectIopModules().empty());
}

TEST(EeThreadList, UsedTableEntriesBecomeThreads)
{
  EEProgramMachine machine;
  Error error;
  ASSERT_TRUE(machine.Load(EEProgramFromWords(0x00100000, {0}), &error)) << error.description;
  LiveMachine live;
  Debugger::SetVmLinks(&live);
  constexpr uint32_t kTable = 0x00200000;
  auto* table = static_cast<uint8_t*>(vtlbPhysicalToHost(kTable));
  ASSERT_NE(table, nullptr);
  std::memset(table, 0, 256 * 76);
  uint8_t* entry = table + 5 * 76;
  const uint32_t words[][2] = {{8, 2}, {12, 0x00100040}, {16, 0x01F00000}, {28, 1}, {32, 7}, {48, 0x00100000}};
  for (const auto& [offset, value] : words)
    std::memcpy(entry + offset, &value, 4);
  const uint16_t priority = 0xFFFF;
  std::memcpy(entry + 26, &priority, 2);

  for (const int32_t address : {0, -1})
  {
    eeThreadListAddress = address;
    EXPECT_TRUE(CollectEeThreads().empty());
  }
  eeThreadListAddress = static_cast<int32_t>(0x80000000 | kTable);
  const auto threads = CollectEeThreads();
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0]->GetThreadId(), 5u);
  EXPECT_EQ(threads[0]->GetRawStatus(), 2u);
  EXPECT_EQ(threads[0]->GetCurrentPc(), 0x00100040u);
  EXPECT_EQ(threads[0]->GetStackPointer(), 0x01F00000u);
  EXPECT_EQ(threads[0]->GetWaitKind(), 2u);
  EXPECT_EQ(threads[0]->GetWaitTarget(), 7u);
  EXPECT_EQ(threads[0]->GetStartAddress(), 0x00100000u);
  EXPECT_EQ(threads[0]->GetPriority(), 0xFFFFFFFFu);

  Debugger::SetVmLinks(nullptr);
  EXPECT_TRUE(CollectEeThreads().empty());
  eeThreadListAddress = 0;
}

} // namespace
