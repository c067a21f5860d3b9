// A reset IPU reached through the EE's hardware window, as a game reaches it: register page 2 and
// the FIFO ports of page 7, with the IPU's units installed and the EE's registers cleared.
#pragma once

#include "vemux/EE/EeHwAccess.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/IPU/IpuRegisters.h"
#include "vemux/IPU/IpuState.h"
#include "vemux/IPU/IpuUnits.h"
#include "vemux/State/SaveStateFreezes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// A bit string ('0'/'1', spaces ignored) as bytes, first bit highest, starting `offset` bits in and
// padded with zeros to `bytes` bytes.
inline std::vector<uint8_t> Bits(const std::string& bits, size_t bytes = 32, size_t offset = 0)
{
  std::vector<uint8_t> out(bytes);
  size_t n = offset;
  for (char c : bits)
  {
    if (c == ' ')
      continue;
    if (c == '1')
      out[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
    n++;
  }
  return out;
}

class IpuTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
    std::memset(&eeCpuRegs, 0, sizeof(eeCpuRegs));
    ipuInstallUnits();
    ipuReset();
    // These survive a reset; each test starts without them.
    ipuThreshold0 = 0;
    ipuThreshold1 = 0;
    ipuCodedBlockPattern = 0;
    std::fill(std::begin(ipuVqClut), std::end(ipuVqClut), uint16_t{0});
  }
  void TearDown() override
  {
    Ee::SetUnitLinks(nullptr);
    ResetSaveStateFreezes();
  }

  static void Write32(uint32_t address, uint32_t value) { eeHwWrite32<2>(address, value); }
  static void Write64(uint32_t address, uint64_t value) { eeHwWrite64<2>(address, value); }
  static uint32_t Read32(uint32_t address) { return eeHwRead32<2>(address); }
  static uint64_t Read64(uint32_t address) { return eeHwRead64<2>(address); }

  // Quadwords through the input port; a short last quadword is padded with zeros.
  static void PushBytes(const std::vector<uint8_t>& bytes)
  {
    for (size_t i = 0; i < bytes.size(); i += 16)
    {
      u128 q{};
      std::memcpy(&q, bytes.data() + i, std::min<size_t>(16, bytes.size() - i));
      eeHwWrite128<7>(0x10007010, &q);
    }
  }
  static u128 ReadOutPort() { return eeHwRead128<7>(0x10007000); }

  // Whether INTC line 8 was raised since the last call; clears it.
  static bool TakeIpuInterrupt()
  {
    uint32_t& stat = eeHwRegister32(EeReg::IntcStat);
    const bool raised = (stat & (1u << kIntcIpu)) != 0;
    stat &= ~(1u << kIntcIpu);
    return raised;
  }
  static bool Busy() { return (ipuCtrl() & IpuCtrl::Busy) != 0; }
  // The stream position of the window in bits, given the quadwords pushed so far.
  static uint32_t StreamBit(uint32_t pushed)
  {
    return 128 * (pushed - ipuBitstream.inCount - ipuBitstream.windowCount) + ipuBitstream.bitPos;
  }
};
