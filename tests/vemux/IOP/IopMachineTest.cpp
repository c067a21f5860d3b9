// The IOP's installation into the machine at VM start and its removal at shutdown, and the EE's
// windows onto the IOP's devices that it installs.
#include "IopTestMachine.h"

#include "vemux/EE/EeDeviceLinks.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/IOP/IopCounters.h"
#include "vemux/IOP/IopMachine.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/State/SaveStateFreezes.h"

#include "common/Error.h"

#include <cstdio>
#include <string>
#include <vector>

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

// The IOP's devices as its links reach them: each access noted with the IOP address, its width
// and the value written; a read answers a value made of the address and the width.
class NotedDevices final : public IopLinks
{
public:
  uint8_t CdvdRead(uint32_t address) override { return static_cast<uint8_t>(Note("cdvd read", address, 8)); }
  void CdvdWrite(uint32_t address, uint8_t value) override { Note("cdvd write", address, 8, value); }
  uint16_t Spu2Read(uint32_t address) override { return static_cast<uint16_t>(Note("spu2 read", address, 16)); }
  void Spu2Write(uint32_t address, uint16_t value) override { Note("spu2 write", address, 16, value); }
  uint32_t Dev9Read(uint32_t address, uint32_t width) override { return Note("dev9 read", address, width); }
  void Dev9Write(uint32_t address, uint32_t width, uint32_t value) override
  {
    Note("dev9 write", address, width, value);
  }

  std::vector<std::string> notes;

private:
  uint32_t Note(const char* what, uint32_t address, uint32_t width, uint32_t value = 0)
  {
    char text[64];
    std::snprintf(text, sizeof(text), "%s %08x/%u %x", what, address, width, value);
    notes.push_back(text);
    return address * 3 + width;
  }
};

struct WindowCase
{
  const char* note;
  // The EE-side call and what it answers (0 for a write).
  uint32_t (*access)(EeDeviceLinks& ee);
  uint32_t result;
};

const WindowCase kWindowCases[] = {
  {"dev9 read 10000002/8 0", [](EeDeviceLinks& ee) { return ee.Dev9Read(0x10000002, 8); }, 0x3000000E},
  {"dev9 read 10000002/16 0", [](EeDeviceLinks& ee) { return ee.Dev9Read(0x10000002, 16); }, 0x30000016},
  {"dev9 read 10002020/32 0", [](EeDeviceLinks& ee) { return ee.Dev9Read(0x10002020, 32); }, 0x30006080},
  {"dev9 write 1000002a/8 5a", [](EeDeviceLinks& ee) { return ee.Dev9Write(0x1000002A, 8, 0x5A), 0u; }, 0},
  {"dev9 write 10003000/16 beef", [](EeDeviceLinks& ee) { return ee.Dev9Write(0x10003000, 16, 0xBEEF), 0u; }, 0},
  {"dev9 write 10002020/32 13579bdf", [](EeDeviceLinks& ee) { return ee.Dev9Write(0x10002020, 32, 0x13579BDF), 0u; },
   0},
  {"cdvd read 1f402017/8 0", [](EeDeviceLinks& ee) { return uint32_t{ee.CdvdRead(0x17)}; }, 0x4D},
  {"cdvd write 1f402016/8 15", [](EeDeviceLinks& ee) { return ee.CdvdWrite(0x16, 0x15), 0u; }, 0},
  {"spu2 read 1f900400/16 0", [](EeDeviceLinks& ee) { return uint32_t{ee.Spu2Read(0x1F900400)}; }, 0x0C10},
  {"spu2 write 1f000100/16 1234", [](EeDeviceLinks& ee) { return ee.Spu2Write(0x1F000100, 0x1234), 0u; }, 0},
};

// The EE's device windows of an installed IOP reach the devices the IOP reaches, at the IOP's
// addresses and the access's width, and answer what the IOP's devices answer.
TEST_F(IopMachineTest, TheEesDeviceWindowsReachTheIopsDevices)
{
  Error error;
  ASSERT_TRUE(iopInstall(&error)) << error.description;
  NotedDevices devices;
  Iop::SetLinks(&devices);
  for (const WindowCase& c : kWindowCases)
  {
    SCOPED_TRACE(c.note);
    devices.notes.clear();
    EXPECT_EQ(c.access(Ee::DeviceLinks()), c.result);
    EXPECT_EQ(devices.notes, std::vector<std::string>{c.note});
  }
  iopUninstall();
  ResetSaveStateFreezes();
}

} // namespace
