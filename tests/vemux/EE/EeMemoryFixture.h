#pragma once

#include "EeMachineFixture.h"

#include "common/Error.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"

#include <gtest/gtest.h>

// A reset machine whose memory is reserved and laid out by eeResetMemory, with recording fakes of
// the devices behind its windows and of the VM manager's boot state. The memory is released
// afterwards and the RAM mode put back to 32 MiB.
class EeMemoryTest : public EeMachineTest
{
protected:
  void SetUp() override
  {
    Error error;
    ASSERT_TRUE(eeReserveMachineMemory(&error)) << error.description;
    ResetMemory(false);
  }
  void TearDown() override
  {
    eeReleaseMachineMemory();
    eeSetExtendedRam(false);
  }

  void ResetMemory(bool extended)
  {
    eeSetExtendedRam(extended);
    eeResetMemory();
    // Exceptions take the ordinary level-1 road from here.
    eeCpuRegs.cop0[Cop0::Status] = 0;
    log.clear();
  }

  FakeDevices devices{&log};
  FakeBoot boot{&log};
};
