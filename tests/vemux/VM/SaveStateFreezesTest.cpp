// The BIOS section and the fixed order in which the internal-structures block visits the
// subsystems, with every slot replaced by a recording freeze.
#include "common/Error.h"
#include "common/LogRecorder.h"
#include "vemux/Config/Config.h"
#include "vemux/State/SaveState.h"
#include "vemux/State/SaveStateFreezes.h"
#include "vemux/State/StateWrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> s_calls;
uint32_t s_bios_checksum = 0;
std::string s_bios_description;

// Each recording freeze transfers one byte carrying its position in the order, so a load that
// visited the sections in another order would read other bytes.
template <int N, typename Stream = SaveStateBase>
bool Record(Stream& stream)
{
  uint8_t mark = N;
  stream.Transfer(mark);
  s_calls.push_back(std::to_string(N) + (mark == N ? "" : "!"));
  return !stream.HasError();
}

bool RecordPort(StateWrapper& sw, uint32_t port)
{
  uint8_t mark = static_cast<uint8_t>(40 + port);
  sw.Transfer(mark);
  s_calls.push_back("multitap" + std::to_string(port) + (mark == 40 + port ? "" : "!"));
  return !sw.HasError();
}

bool RecordMemorySize(SaveStateBase& state, Error* error)
{
  s_calls.push_back(error ? "memorySize+error" : "memorySize");
  return !state.HasError();
}

class SaveStateFreezesTest : public ::testing::Test
{
protected:
  SaveStateFreezesTest() : m_saved_config(g_emulator_config)
  {
    s_calls.clear();
    SaveStateFreezeLinks& f = SaveStateFreezes();
    f.biosChecksum = [] { return s_bios_checksum; };
    f.biosDescription = [] { return s_bios_description; };
    f.runningElf = Record<1>;
    f.eeCpuRegisters = Record<2>;
    f.iopCpuRegisters = Record<3>;
    f.eeFpuTlbAndOsdFlags = Record<4>;
    f.eeIopCycles = Record<5>;
    f.eeTimerCycles = Record<6>;
    f.iopTimerCycles = Record<7>;
    f.eeTimers = Record<8>;
    f.memorySize = RecordMemorySize;
    f.gsRegisters = Record<10>;
    f.vuState = Record<11>;
    f.microVuState = Record<12>;
    f.vif0State = Record<13>;
    f.vif1State = Record<14>;
    f.sifState = Record<15>;
    f.ipuState = Record<16>;
    f.ipuDmaState = Record<17>;
    f.gifUnitState = Record<18>;
    f.gifDmaState = Record<19>;
    f.scratchpadDmaState = Record<20>;
    f.vuThreadState = Record<21>;
    f.sifRegisterArea = Record<22>;
    f.iopCounters = Record<23>;
    f.sio0 = Record<24, StateWrapper>;
    f.sio2 = Record<25, StateWrapper>;
    f.multitap = RecordPort;
    f.cdromState = Record<26>;
    f.cdvdState = Record<27>;
    f.deci2State = Record<28>;
    f.inputRecordingState = Record<29>;
    f.hostHandles = Record<30>;
  }
  ~SaveStateFreezesTest() override
  {
    ResetSaveStateFreezes();
    g_emulator_config = m_saved_config;
  }

  const std::vector<std::string> kOrder = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "memorySize+error",
                                           "10", "11", "12", "13", "14", "15", "16", "17", "18",
                                           "19", "20", "21", "22", "23", "24", "25", "multitap0",
                                           "multitap1", "26", "27", "28", "29", "30"};

private:
  VemuxConfig m_saved_config;
};

TEST_F(SaveStateFreezesTest, InternalsVisitEverySubsystemInTheFixedOrderBothWays)
{
  Error error;
  Bytes data;
  memSavingState save(data);
  ASSERT_TRUE(save.FreezeInternals(&error));
  EXPECT_EQ(s_calls, kOrder);
  // Four tags, 27 one-byte sections (the memory size writes nothing) and the serial ports' block
  // of four bytes.
  EXPECT_EQ(data.size(), 4 * 32 + 27 + 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data() + 1)), "cpuRegs");

  s_calls.clear();
  memLoadingState load(data);
  ASSERT_TRUE(load.FreezeInternals(&error));
  EXPECT_EQ(s_calls, kOrder);
  EXPECT_EQ(static_cast<size_t>(load.Position()), data.size());
}

TEST_F(SaveStateFreezesTest, AFailingFreezeEndsTheChain)
{
  SaveStateFreezes().vif1State = [](SaveStateBase&) { return false; };
  Bytes data;
  memSavingState save(data);
  EXPECT_FALSE(save.FreezeInternals(nullptr));
  ASSERT_EQ(s_calls.size(), 13u);
  EXPECT_EQ(s_calls.back(), "13");
}

TEST_F(SaveStateFreezesTest, TheSerialPortBlockCannotEndTheData)
{
  Bytes data;
  memSavingState save(data);
  ASSERT_TRUE(save.FreezeInternals(nullptr));
  // Cut right after the serial ports' block: more sections must follow it.
  data.resize(data.size() - 5);
  memLoadingState load(data);
  EXPECT_FALSE(load.FreezeInternals(nullptr));
  EXPECT_EQ(s_calls.back(), "multitap1");
}

TEST_F(SaveStateFreezesTest, StubsSaveOnlyTheFourTags)
{
  ResetSaveStateFreezes();
  Bytes data;
  memSavingState save(data);
  ASSERT_TRUE(save.FreezeInternals(nullptr));
  EXPECT_EQ(data.size(), 4 * 32u);
  // The stubs' empty serial-port block is the last thing in the data, which a load refuses.
  memLoadingState load(data);
  EXPECT_FALSE(load.FreezeInternals(nullptr));
}

TEST_F(SaveStateFreezesTest, TheVuThreadHackWarnsOnSaveAndLoad)
{
  g_emulator_config.Cpu.Recompiler.EnableVU1 = true;
  g_emulator_config.Speedhacks.vuThread = true;
  LogRecorder log;
  Bytes data;
  memSavingState save(data);
  save.FreezeInternals(nullptr);
  memLoadingState load(data);
  load.FreezeInternals(nullptr);
  const std::string text = log.Text();
  const std::string warning = "MTVU speedhack is enabled, saved states may not be stable";
  const size_t first = text.find(warning);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find(warning, first + 1), std::string::npos);
}

TEST_F(SaveStateFreezesTest, AnotherBiosWarnsAndStillLoads)
{
  s_bios_checksum = 0x1234ABCD;
  s_bios_description = "Europe v02.00";
  Bytes data;
  memSavingState save(data);
  ASSERT_TRUE(save.FreezeBios());
  ASSERT_EQ(data.size(), 32 + 4 + 256u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data() + 36)), "Europe v02.00");

  {
    LogRecorder log;
    memLoadingState load(data);
    EXPECT_TRUE(load.FreezeBios());
    EXPECT_EQ(log.Text(), "");
  }

  s_bios_checksum = 0x0BADF00D;
  s_bios_description = "Japan v01.00";
  LogRecorder log;
  memLoadingState load(data);
  EXPECT_TRUE(load.FreezeBios());
  const std::string text = log.Text();
  EXPECT_NE(text.find("Warning: BIOS Version Mismatch, savestate may be unstable!"), std::string::npos);
  EXPECT_NE(text.find("    Current BIOS:   Japan v01.00 (crc=0x0badf00d)\n    Savestate BIOS: Europe v02.00 "
                      "(crc=0x1234abcd)"),
            std::string::npos)
    << text;
}

} // namespace
