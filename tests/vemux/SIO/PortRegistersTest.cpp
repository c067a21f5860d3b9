// The register files of SIO2 and the USB controller: what a write leaves for a read, by table.
#include "vemux/IOP/IopTestMachine.h"

#include "vemux/SIO/Sio2.h"
#include "vemux/USB/OhciController.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct RegisterCase
{
  const char* name;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  uint32_t offset;
  uint32_t value;
};

const RegisterCase kSio2Cases[] = {
  {"SEND3 entries read back", {{0x23C, 0x00000501}}, 0x23C, 0x00000501},
  {"SEND1 and SEND2 interleave: SEND1[3]", {{0x258, 3}, {0x25C, 4}}, 0x258, 3},
  {"SEND1 and SEND2 interleave: SEND2[3]", {{0x258, 3}, {0x25C, 4}}, 0x25C, 4},
  {"the further words read back", {{0x278, 0x12345678}}, 0x278, 0x12345678},
  {"RECV1 is read-only", {{0x26C, 5}}, 0x26C, 0},
  {"RECV1 after a transfer names no device", {{0x200, 0x0800}, {0x268, 1}}, 0x26C, kSio2Recv1NoDevice},
  {"RECV2 with nothing connected", {}, 0x270, kSio2Recv2Idle},
  {"control keeps all but the start bit", {{0x268, 0x3BD}}, 0x268, 0x3BC},
  {"a transfer flags the interrupt status", {{0x268, 1}}, 0x280, 1},
  {"the status is written as AND NOT", {{0x268, 1}, {0x280, 1}}, 0x280, 0},
};

const RegisterCase kOhciCases[] = {
  {"the revision is read-only", {{kOhciHcRevision, 0x11}}, kOhciHcRevision, kOhciRevision},
  {"enables are set and disabled by their own writes",
   {{kOhciHcInterruptEnable, 0x80000004}, {kOhciHcInterruptDisable, 0x4}},
   kOhciHcInterruptEnable,
   0x80000000},
  {"a software reset leaves the controller suspended",
   {{kOhciHcControl, kOhciStateOperational}, {kOhciHcCommandStatus, 1}},
   kOhciHcControl,
   kOhciStateSuspend},
  {"the root hub keeps its two ports", {{kOhciHcRhDescriptorA, 0x120F}}, kOhciHcRhDescriptorA, 0x1202},
  {"the HCCA is 256-byte aligned", {{kOhciHcHCCA, 0x12345}}, kOhciHcHCCA, 0x12300},
  {"an empty port is not enabled, and says nothing is connected",
   {{kOhciHcRhPortStatus1, 0x2}},
   kOhciHcRhPortStatus1,
   kOhciPortPowered | kOhciPortConnectChanged},
  {"the change bit is cleared by writing it",
   {{kOhciHcRhPortStatus2, 0x10}, {kOhciHcRhPortStatus2, kOhciPortConnectChanged}},
   kOhciHcRhPortStatus2,
   kOhciPortPowered},
  {"the frame timer waits while the controller is not operational", {}, kOhciHcFmNumber, 0},
};

class PortRegisters : public IopTest
{
};

} // namespace

TEST_F(PortRegisters, Sio2WritesReadBackAsTheInterfaceKeepsThem)
{
  for (const RegisterCase& c : kSio2Cases)
  {
    SCOPED_TRACE(c.name);
    Sio2 sio2;
    for (const auto& [offset, value] : c.writes)
      sio2.WriteRegister(offset, value);
    EXPECT_EQ(sio2.ReadRegister(c.offset), c.value);
    EXPECT_EQ(sio2.Read(), kSio2EmptyFifo);
  }
}

TEST_F(PortRegisters, OhciWritesReadBackAsTheControllerKeepsThem)
{
  for (const RegisterCase& c : kOhciCases)
  {
    SCOPED_TRACE(c.name);
    OhciController ohci;
    for (const auto& [offset, value] : c.writes)
      ohci.WriteRegister(offset, value);
    ohci.AdvanceClock(10 * kOhciCyclesPerFrame);
    EXPECT_EQ(ohci.ReadRegister(c.offset), c.value);
  }
}

// Operational, the timer counts a frame every millisecond and counts the rest down within it.
TEST_F(PortRegisters, TheFrameTimerCountsFramesOfOneMillisecond)
{
  OhciController ohci;
  ohci.WriteRegister(kOhciHcControl, kOhciStateOperational);
  ohci.AdvanceClock(3 * kOhciCyclesPerFrame + kOhciCyclesPerFrame / 2);
  EXPECT_EQ(ohci.ReadRegister(kOhciHcFmNumber), 3u);
  EXPECT_EQ(ohci.ReadRegister(kOhciHcFmRemaining) & 0x3FFF, 11999u - 6000u);
  EXPECT_EQ(ohci.ReadRegister(kOhciHcInterruptStatus) & kOhciIntStartOfFrame, kOhciIntStartOfFrame);
}
