#include "GSThreadLifecycleLinks.h"
#include "LifecycleTestSupport.h"

#include "vemux/EE/EeDeviceFakes.h"

#include "common/FileContents.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/VM/EeloadHooks.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <cstring>

namespace {

constexpr uint32_t kLoader = 0x82000;
constexpr uint32_t kOsdsys = 0x82300;
constexpr uint32_t kArgv = 0x8F000;
constexpr uint32_t kStrings = 0x90000;

struct LoaderRun
{
  const char* source;
  bool fast_boot;
  std::vector<std::string> argv;
  std::string launch_arguments;
};

class VMLoaderHooks : public LifecycleTest
{
public:
  void SetUp() override
  {
    LifecycleTest::SetUp();
    Base().SetIntValue("EmuCore/GS", "VsyncQueueSize", 1 << 30);
    VMManager::LoadSettings();
    VMManager::Internal::SetLifecycleLinks(&gs_links);
  }
  void TearDown() override
  {
    if (VMManager::CurrentVMState() != VMRunState::None)
      VMManager::Shutdown(false);
    VMManager::Internal::SetLifecycleLinks(&links);
    LifecycleTest::TearDown();
  }

  static char* Host(uint32_t address) { return static_cast<char*>(vtlbPhysicalToHost(address)); }
  static std::string StringAt(uint32_t address) { return Host(address); }
  static uint32_t WordAt(uint32_t address)
  {
    uint32_t word;
    std::memcpy(&word, Host(address), 4);
    return word;
  }

  // Boots, puts the loader and its arguments in RAM, and runs the EE through the interpreter's boot
  // watch from just before the loader until the first vsync pauses the machine.
  void Run(const LoaderRun& run)
  {
    VMBootParameters params;
    if (run.source)
      params.source_path = LifecycleFixture(run.source);
    params.fast_boot = run.fast_boot;
    params.start_unlimited = true;
    ASSERT_EQ(VMManager::Boot(params, nullptr), VMBootResult::Started);
    g_emulator_config.CurrentGameArgs = run.launch_arguments;

    // The BIOS maps user memory through the TLB before its loader runs.
    vtlbMapVirtual(0, 0, 0x02000000);
    const std::vector<uint8_t> loader = ReadFileBytes(LifecycleFixture("loader.bin"));
    std::memcpy(Host(kLoader), loader.data(), loader.size());
    std::memset(Host(kLoader - 4), 0, 4);
    std::strcpy(Host(kOsdsys), "rom0:OSDSYS");
    uint32_t at = kStrings;
    for (size_t i = 0; i < run.argv.size(); ++i)
    {
      std::strcpy(Host(at), run.argv[i].c_str());
      std::memcpy(Host(kArgv + static_cast<uint32_t>(i) * 4), &at, 4);
      at += static_cast<uint32_t>(run.argv[i].size()) + 1;
    }
    eeCpuRegs.pc = kLoader - 4;
    eeCpuRegs.gpr[4].u64[0] = run.argv.size();
    eeCpuRegs.gpr[5].u64[0] = kArgv;

    // The first event test already finds the reset's first field due.
    VMManager::AdvanceFrames(2);
    VMManager::Internal::RunCpuThreadOnce();
    ASSERT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  }

  // The argument strings a0 and a1 now give.
  std::vector<std::string> Arguments() const
  {
    std::vector<std::string> arguments;
    const uint32_t argv = eeCpuRegs.gpr[5].u32[0];
    for (uint32_t i = 0; i < eeCpuRegs.gpr[4].u32[0]; ++i)
      arguments.push_back(StringAt(WordAt(argv + i * 4)));
    return arguments;
  }

  EeGSThreadLinks mtgs;
  GSThreadLifecycleLinks gs_links;
};

} // namespace

TEST_F(VMLoaderHooks, FastBootStartsTheDiscsProgramWithTheLaunchArguments)
{
  Run({"game.iso", true, {"EELOAD"}, "-mode  fast"});
  EXPECT_EQ(osdsysArgAddress, kOsdsys);
  EXPECT_EQ(eeCpuRegs.gpr[5].u32[0], kOsdsys - 3 * 4);
  EXPECT_EQ(Arguments(), (std::vector<std::string>{"cdrom0:\\SLES_123.45;1", "-mode", "fast"}));
  EXPECT_EQ(VMManager::Internal::CurrentElfEntryPoint(), 0x00100000u);
  EXPECT_EQ(fmt::format("{:08X}", VMManager::CurrentRunningCRC()), FixtureValue("game.txt", "crc"));
}

TEST_F(VMLoaderHooks, TheLogoProgramGetsTheLaunchArgumentsWithoutEmptyOnes)
{
  Run({nullptr, false, {"EELOAD", "rom0:PS2LOGO"}, "one two  three"});
  EXPECT_EQ(Arguments(), (std::vector<std::string>{"EELOAD", "rom0:PS2LOGO", "one", "two", "three"}));
  EXPECT_EQ(eeCpuRegs.gpr[5].u32[0], kArgv);
}

TEST_F(VMLoaderHooks, ArgumentsAreCutAtSixteen)
{
  LogCapture log;
  std::string many;
  for (int i = 0; i < 20; ++i)
    many += "a" + std::to_string(i) + " ";
  Run({nullptr, false, {"EELOAD", "rom0:PS2LOGO"}, many});
  EXPECT_EQ(eeCpuRegs.gpr[4].u32[0], 16u);
  EXPECT_EQ(Arguments().back(), "a13");
  EXPECT_NE(log.Text().find("ParseArgumentString: Discarded additional arguments beyond the maximum of 16."),
            std::string::npos);
}

TEST_F(VMLoaderHooks, APs1DiscEndsTheFastBootAndLetsTheBiosGoOn)
{
  LogCapture log;
  Run({"ps1.iso", true, {"EELOAD"}, ""});
  EXPECT_NE(log.Text().find("Not allowing fast boot for non-PS2 ELF cdrom:\\SLPS_000.01;1"), std::string::npos);
  EXPECT_FALSE(VMManager::Internal::FastBootRequested());
  EXPECT_TRUE(osdConfigParamSettled);
  EXPECT_TRUE(osdConfigParam2Settled);
  EXPECT_EQ(StringAt(kOsdsys), "rom0:OSDSYS");
}

TEST_F(VMLoaderHooks, WithoutFastBootTheSecondHookStopsBeforeTheMenuProgramIsKnown)
{
  LogCapture log;
  Run({nullptr, false, {"EELOAD"}, "x"});
  EXPECT_EQ(osdsysArgAddress, 0u);
  eeloadHookExec();
  EXPECT_NE(log.Text().find("eeloadHook2: Called before \"rom0:OSDSYS\" was found by eeloadHook()!"),
            std::string::npos);
}
