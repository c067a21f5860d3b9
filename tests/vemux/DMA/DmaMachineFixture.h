// The EE memory a DMA channel reaches, reserved as the machine reserves it: 32 MiB of RAM mapped
// physically, the scratchpad, the zero areas and the VU memories, with the DMA controller enabled,
// its channels installed and the event bits clear. The EE's links to the units and the IOP stay
// the defaults unless a test installs its own.
#pragma once

#include "common/Error.h"
#include "vemux/Config/Config.h"
#include "vemux/DMA/DmaUnits.h"
#include "vemux/DMA/DmacRegisters.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/Vtlb.h"

#include <gtest/gtest.h>

#include <cstring>

class DmaMachineTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Error error;
    ASSERT_TRUE(eeReserveMachineMemory(&error)) << error.description;
    eeSetExtendedRam(false);
    vtlbResetTables();
    vtlbMapPhysicalToHost(eeMemBase, 0, eeRamSize, 0);
    std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
    std::memset(&eeCpuRegs, 0, sizeof(eeCpuRegs));
    dmacHeldStarts = 0;
    dmaInstallUnits();
    eeHwRegister32(EeReg::DmacCtrl) = 1;
    eeHwRegister32(EeReg::DmacEnabler) = 0x1201;
    eeHwRegister32(EeReg::DmacEnableW) = 0x1201;
  }
  void TearDown() override
  {
    Ee::SetUnitLinks(nullptr);
    g_emulator_config = m_saved_config;
    eeReleaseMachineMemory();
  }

  // An EE write of a DMA register, stored as the memory map stores it.
  static void WriteDmaRegister(uint32_t address, uint32_t value)
  {
    if (dmacRegisterWrite(address, value))
      eeHwRegister32(address) = value;
  }

  // Runs event `id` while it is pending, up to `limit` times; the delay of each scheduling
  // (including the one pending on entry) in order.
  static std::vector<int32_t> RunEvent(int32_t id, void (*handler)(), int limit = 100000)
  {
    std::vector<int32_t> delays;
    for (int i = 0; i < limit && (eeCpuRegs.pendingEvents & (1u << id)); i++)
    {
      delays.push_back(eeCpuRegs.eventDelay[id]);
      eeCpuRegs.pendingEvents &= ~(1u << id);
      handler();
    }
    return delays;
  }

private:
  VemuxConfig m_saved_config = g_emulator_config;
};
