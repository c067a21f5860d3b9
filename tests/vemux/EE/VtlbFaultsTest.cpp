// What the TLB-miss and bus-error accessors do: in interpreter mode the guest takes the exception
// and the instruction is abandoned; in recompiler mode the first 50 misses are logged, or the
// machine pauses; bus errors are logged every time; and the data-cache model serves cacheable
// accesses of both kinds of page.
#include "EeTestSupport.h"

#include "common/LogRecorder.h"
#include "vemux/EE/EeDataCache.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/EE/VtlbFaults.h"
#include "vemux/EE/VtlbGoemon.h"
#include "vemux/FakeVMManagerLinks.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kUnmapped = 0x40001234;

int CountOf(const std::string& text, const std::string& part)
{
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A store instruction's body as the interpreter runs it: the access, then what follows it.
uint32_t g_after_access = 0;
__attribute__((noinline)) void StoreWord(uint32_t address)
{
  vtlbWrite32(address, 0xDEADBEEF);
  g_after_access = 1;
}

__attribute__((noinline)) void LoadDoubleword(uint32_t address)
{
  g_after_access = static_cast<uint32_t>(vtlbRead64(address)) | 1;
}

// Runs an instruction body from a save point, as the interpreter's loop does; true when a
// CancelInstruction abandoned it.
__attribute__((noinline)) bool AbandonedByCancel(FakeEeLinks& links, void (*body)(uint32_t), uint32_t address)
{
  jmpctx ctx;
  links.cancel_to = &ctx;
  if (jmpctx_save(&ctx) != 0)
    return true;
  body(address);
  return false;
}

class VtlbFaultsTest : public VtlbTest
{
protected:
  VtlbFaultsTest()
  {
    std::memset(&eeCpuRegs, 0, sizeof(eeCpuRegs));
    eeCpuRegs.pc = 0x00100008; // past the access at 0x00100004
  }

  FakeVMManagerLinks vm_links;
};

TEST_F(VtlbFaultsTest, InTheInterpreterAMissRaisesTheExceptionAndAbandonsTheInstruction)
{
  links.interpreter = true;
  struct Case
  {
    void (*body)(uint32_t);
    uint32_t code;
  };
  for (const Case& c : {Case{StoreWord, 12}, Case{LoadDoubleword, 8}})
  {
    SCOPED_TRACE(c.code);
    eeCpuRegs.pc = 0x00100008;
    eeCpuRegs.cop0[Cop0::Status] = 0;
    g_after_access = 0;
    links.cancels = 0;
    EXPECT_TRUE(AbandonedByCancel(links, c.body, kUnmapped));
    EXPECT_EQ(links.cancels, 1);
    EXPECT_EQ(g_after_access, 0u);
    EXPECT_EQ(eeCpuRegs.cop0[Cop0::Cause], c.code);
    EXPECT_EQ(eeCpuRegs.cop0[Cop0::EPC], 0x00100004u);
    EXPECT_EQ(eeCpuRegs.cop0[Cop0::BadVAddr], kUnmapped);
    EXPECT_EQ(eeCpuRegs.cop0[Cop0::EntryHi], kUnmapped & 0xFFFFE000);
    EXPECT_EQ(eeCpuRegs.pc, 0x80000000u);
  }
}

TEST_F(VtlbFaultsTest, WithTheRecompilerAMissRaisesTheExceptionAndTheFirstFiftyAreLogged)
{
  tlbMissLogCount = 0;
  LogRecorder log;
  // Generated code stores the pc past the access before each call that may miss.
  auto access = [](auto body) {
    eeCpuRegs.pc = 0x00100008;
    eeCpuRegs.cop0[Cop0::Status] = 0;
    body();
  };
  for (int i = 0; i < 30; ++i)
    access([] { EXPECT_EQ(vtlbRead32(kUnmapped), 0u); });
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::Cause], 8u);
  access([] { EXPECT_EQ(vtlbRead128(kUnmapped + 4), u128::From64(0)); });
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::BadVAddr], kUnmapped + 4);
  for (int i = 0; i < 29; ++i)
    access([] { vtlbWrite16(kUnmapped, 1); });
  const std::string text = log.Text();
  EXPECT_EQ(CountOf(text, "TLB Miss, pc=0x100008 addr=0x40001234 [load]"), 30);
  EXPECT_EQ(CountOf(text, "TLB Miss, pc=0x100008 addr=0x40001238 [load]"), 1);
  EXPECT_EQ(CountOf(text, "[store]"), 19);
  EXPECT_EQ(CountOf(text, "TLB Miss"), 50);
  EXPECT_EQ(tlbMissLogCount, 60u);
  // The guest took the store's exception at the instruction before the pc.
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::Cause], 12u);
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::EPC], 0x00100004u);
  EXPECT_EQ(eeCpuRegs.pc, 0x80000000u);
}

TEST_F(VtlbFaultsTest, PauseOnTlbMissReportsAndStopsTheMachine)
{
  g_emulator_config.Cpu.Recompiler.PauseOnTLBMiss = true;
  tlbMissLogCount = 0;
  VMManager::Internal::StoreVMState(VMRunState::Running);
  vm_links.calls.clear();
  LogRecorder log;
  vtlbWrite8(kUnmapped, 1);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  EXPECT_EQ(vm_links.calls.back(), "ExitExecution");
  EXPECT_NE(log.Text().find("R5900 Exception: TLB Miss, pc=0x100008 addr=0x40001234 [store]"), std::string::npos)
    << log.Text();
  EXPECT_EQ(tlbMissLogCount, 0u);

  // A bus error does the same.
  VMManager::Internal::StoreVMState(VMRunState::Running);
  vtlbMapVirtual(0xC0000000, 0x30000000, 0x1000);
  vtlbRead16(0xC0000010);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  EXPECT_NE(log.Text().find("R5900 Exception: Bus Error, addr=0x30000010 [load]"), std::string::npos);
}

TEST_F(VtlbFaultsTest, TheGoemonFixListsTheGuestTableOnEachMiss)
{
  std::unique_ptr<uint8_t[]> ram(new uint8_t[0x400000]());
  eeMemBase = ram.get();
  auto* table = reinterpret_cast<GoemonTlbEntry*>(ram.get() + kGoemonTlbAddress);
  table[3] = {1, {}, 0x00500000, 0x00010000, 0, 0x00502000, 0x77, 0};
  table[5] = {0, {}, 0x00600000, 0x00020000, 0, 0x00601000, 0x78, 0};
  g_emulator_config.Gamefixes.GoemonTlb = true;
  LogRecorder log(4);
  vtlbRead8(kUnmapped);
  const std::string text = log.Text();
  EXPECT_NE(text.find("GoemonTlbMissDebug: Entry 3 is valid. Key 77. From V:0x00500000 to V:0x00502000 (P:0x00010000)"),
            std::string::npos);
  EXPECT_NE(text.find("GoemonTlbMissDebug: Entry 5 is invalid. Key 78."), std::string::npos);
  EXPECT_EQ(CountOf(text, "GoemonTlbMissDebug"), 2);
}

TEST_F(VtlbFaultsTest, BusErrorsAreLoggedEveryTimeAndChangeNothing)
{
  vtlbMapVirtual(0xC0000000, 0x30000000, 0x1000);
  LogRecorder log;
  for (int i = 0; i < 60; ++i)
    vtlbWrite32(0xC0000010, 5);
  EXPECT_EQ(vtlbRead32(0xC0000010), 0u);
  EXPECT_EQ(vtlbRead128(0xC0000020), u128::From64(0));
  const std::string text = log.Text();
  EXPECT_EQ(CountOf(text, "Bus Error, addr=0x30000010 [store]"), 60);
  EXPECT_EQ(CountOf(text, "Bus Error, addr=0x30000010 [load]"), 1);
  EXPECT_EQ(CountOf(text, "Bus Error, addr=0x30000020 [load]"), 1);
}

class VtlbCacheRoutingTest : public VtlbFaultsTest
{
protected:
  VtlbCacheRoutingTest() : m_ram(AllocatePages(0x10000))
  {
    std::memset(m_ram.get(), 0, 0x10000);
    vtlbMapPhysicalToHost(m_ram.get(), 0, 0x10000, 0);
    vtlbMapVirtual(0x80000000, 0, 0x10000);
    vtlbMapVirtual(0xC0000000, 0x30000000, 0x1000);
    m_saved_cacheable = eeCacheableTlb;
    eeCacheableTlb = EeCacheableTlb{};
    eeCacheableTlb.count = 1;
    // The test compares the access's own address: kseg0 RAM and the bus-error page.
    SetCacheableEntry(0, 0x1000, 0x80001000, true, 0x30000000, true);
    g_emulator_config.Cpu.Recompiler.EnableEECache = true;
    g_emulator_config.Cpu.Recompiler.EnableEE = false;
    activeEeCpu = nullptr;
    eeCpuRegs.cop0[Cop0::Config] = 0x10440;
    eeResetDataCache();
  }
  ~VtlbCacheRoutingTest() override
  {
    eeCacheableTlb = m_saved_cacheable;
    // A case may have made the recompiler the provider in use; the next test starts without it.
    activeEeCpu = nullptr;
  }

  PageBuffer m_ram;
  EeCacheableTlb m_saved_cacheable;
};

TEST_F(VtlbCacheRoutingTest, CacheableDirectAccessesGoThroughTheModel)
{
  vtlbWrite32(0x80001040, 0x11223344);
  uint32_t word = 1;
  std::memcpy(&word, m_ram.get() + 0x1040, 4);
  EXPECT_EQ(word, 0u); // still in the line
  EXPECT_EQ(vtlbRead32(0x80001040), 0x11223344u);
  eeDataCacheWriteBackAll();
  std::memcpy(&word, m_ram.get() + 0x1040, 4);
  EXPECT_EQ(word, 0x11223344u);

  // Outside the cacheable range, with the model off, with the guest's cache off, or with the
  // recompiler on, accesses go straight to memory.
  struct Case
  {
    const char* name;
    uint32_t address;
    bool eecache;
    uint32_t config;
    bool recompiler;
  };
  const Case kCases[] = {
    {"not cacheable", 0x80002040, true, 0x10440, false},
    {"model off", 0x80001080, false, 0x10440, false},
    {"guest cache off", 0x800010C0, true, 0x440, false},
    {"recompiler", 0x80001100, true, 0x10440, true},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    g_emulator_config.Cpu.Recompiler.EnableEECache = c.eecache;
    g_emulator_config.Cpu.Recompiler.EnableEE = c.recompiler;
    activeEeCpu = c.recompiler ? &EeRecompilerProvider : nullptr;
    eeCpuRegs.cop0[Cop0::Config] = c.config;
    vtlbWrite64(c.address, 0x0102030405060708);
    uint64_t dword = 0;
    std::memcpy(&dword, m_ram.get() + (c.address & 0xFFFF), 8);
    EXPECT_EQ(dword, 0x0102030405060708u);
  }
}

TEST_F(VtlbCacheRoutingTest, CacheableBusErrorsUseZeroFilledLinesThatNeverGoBack)
{
  LogRecorder log;
  EXPECT_EQ(vtlbRead32(0xC0000010), 0u);
  vtlbWrite32(0xC0000010, 0xABCD);
  EXPECT_EQ(vtlbRead32(0xC0000010), 0xABCDu);
  eeDataCacheWriteBackAll();
  EXPECT_EQ(CountOf(log.Text(), "Bus Error, addr=0x30000010"), 3);
  EXPECT_EQ(std::count(m_ram.get(), m_ram.get() + 0x10000, 0xCD), 0);
}

} // namespace
