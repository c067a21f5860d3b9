// An IOP program calling through IRX import stubs, run by the interpreter and by the recompiler:
// the J into a stub whose delay slot names a hooked export runs the host's answer, every other one
// the guest's routine (scripts/fixtures/iopbios).
#include "HostFilesFixture.h"

#include "common/TraceChannels.h"
#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/IopBios/IopBiosInstall.h"
#include "vemux/IopBios/IopHostFiles.h"
#include "vemux/State/SaveStateFreezes.h"
#include "vemux/x86/IOP/IopRecompiler.h"

#include <fstream>

namespace {

class ImportStubsTest : public HostFilesTest
{
protected:
  void SetUp() override
  {
    HostFilesTest::SetUp();
    iopBiosInstall(services);
    g_ConsoleChannels.iop_out.enabled = true;
    g_ConsoleChannels.iop_out.line_buffer.clear();
  }
  void TearDown() override
  {
    g_ConsoleChannels.iop_out.line_buffer.clear();
    g_ConsoleChannels.iop_out.enabled = false;
    ResetSaveStateFreezes();
    HostFilesTest::TearDown();
  }

  // Runs the fixture under the provider and checks what each call returned.
  void RunStubs(const IopCpuProvider* provider);

  IopBiosServices<IopLinks> services;
};

void ImportStubsTest::RunStubs(const IopCpuProvider* provider)
{
  const std::string dir = IOPBIOS_FIXTURES_DIR;
  std::string error;
  const std::vector<uint8_t> image = ReadFileBytes(dir + "/import-stubs.bin", &error);
  ASSERT_TRUE(error.empty()) << error;
  std::ifstream listing(dir + "/import-stubs.result");
  uint32_t result = 0;
  listing >> std::hex >> result;
  ASSERT_NE(result, 0u);

  ASSERT_TRUE(RunIopProgram(image, 0x10000, 1000, provider));
  const int32_t expected[] = {
    0x100,  // open of a host path: the host's handle
    16,     // read
    0x1234, // ioctl: the guest's routine
    0,      // close
    -100,   // open on another device: the guest's open
    -99,    // close of a handle that is not open: the guest's close
    77,     // Kprintf completes without setting v0
    0x100,  // "iomanx" open
    -100,   // "iomanxx" is no library of the hooks
  };
  for (uint32_t i = 0; i < std::size(expected); i++)
    EXPECT_EQ(static_cast<int32_t>(iopReadMem32(result + 4 * i)), expected[i]) << "result " << i;
  EXPECT_EQ(g_ConsoleChannels.iop_out.line_buffer, "5 stubs");
  EXPECT_EQ(iopHleHandleCount, 1u);
  // A processor reset closes the host handles.
  iopResetCpu();
  EXPECT_EQ(iopHleHandleCount, 0u);
}

TEST_F(ImportStubsTest, StubsReachTheHooksOfTheirLibraryAndIndex)
{
  RunStubs(&IopInterpreterProvider);
}

// The recompiler decides at compile time which delay-slot ADDIU of a stub calls a hook.
TEST_F(ImportStubsTest, CompiledStubsReachTheSameHooks)
{
  static bool reserved = false;
  if (!reserved)
  {
    IopRecompilerProvider.Reserve();
    reserved = true;
  }
  RunStubs(&IopRecompilerProvider);
}

} // namespace
