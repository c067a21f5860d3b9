// The IOP's installation into the machine at VM start and its removal at shutdown.
#include "IopTestMachine.h"

#include "vemux/EE/EeDeviceLinks.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/IOP/IopCounters.h"
#include "vemux/IOP/IopMachine.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/State/SaveStateFreezes.h"

#include "common/Error.h"

namespace {

using IopMachineTest = IopTest;

TEST_F(IopMachineTest, InstallLinksTheIopIntoTheMachineAtEveryStart)
{
  for (int start = 0; start < 2; start++)
  {
    SCOPED_TRACE(start);
    Error error;
    ASSERT_TRUE(iopInstall(&error)) << error.description;
    iopCpuRegs.cycle = 1234 + start;
    EXPECT_EQ(Ee::IopLinks().Cycle(), iopCpuRegs.cycle);
    Ee::DeviceLinks().IopWrite32(0x2000, 0xCAFEF00D);
    EXPECT_EQ(iopReadMem32(0x2000), 0xCAFEF00Du);
    // The FireWire stub answers its registers, zeroed afresh.
    EXPECT_EQ(iopReadMem32(0x1F808400), 0xFFC00001u);
    EXPECT_EQ(iopReadMem32(0x1F808500), 0u);
    iopWriteMem32(0x1F808500, 7);
    EXPECT_EQ(SaveStateFreezes().iopCounters, &iopFreezeCounters);
    iopUninstall();
    EXPECT_EQ(Ee::IopLinks().Cycle(), 0u);
  }
  EXPECT_EQ(iopReadMem32(0x1F808500), 0u);
  ResetSaveStateFreezes();
}

} // namespace
