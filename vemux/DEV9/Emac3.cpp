// The SMAP's EMAC3 MAC registers and the PHY behind its station-management register. A register
// occupies 4 bytes of the mirror: the halfword at its address is bits 31-16 of its value, the one
// above it bits 15-0.
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/Net.h"
#include "vemux/DEV9/Smap.h"
#include "vemux/DEV9/SmapInternal.h"

#include "common/Logger.h"

namespace {

constexpr uint32_t kUnusedSlot = 0x10002028;
constexpr uint32_t kTxGnp0 = 0x80000000;
constexpr uint32_t kStaCtrlComplete = 0x8000;
constexpr uint32_t kStaCtrlRead = 0x1000;
constexpr uint32_t kStaCtrlWrite = 0x2000;
constexpr uint16_t kPhyReset = 0x8000;

uint32_t Emac3Value(uint32_t reg)
{
  return static_cast<uint32_t>(Dev9Mirror16(reg)) << 16 | Dev9Mirror16(reg + 2);
}

void SetEmac3Value(uint32_t reg, uint32_t value)
{
  Dev9SetMirror16(reg, static_cast<uint16_t>(value >> 16));
  Dev9SetMirror16(reg + 2, static_cast<uint16_t>(value));
}

// The link is always reported up.
void PhyAccess(uint32_t value)
{
  const uint32_t reg = value & 0x1F;
  if (value & kStaCtrlRead)
  {
    uint16_t data = dev9.phyRegisters[reg];
    if (reg == 1)
      data |= 0x24;
    else if (reg == 16)
      data |= 0x15;
    value = (value & 0xFFFF) | static_cast<uint32_t>(data) << 16;
  }
  if (value & kStaCtrlWrite)
  {
    uint16_t data = static_cast<uint16_t>(value >> 16);
    if (reg == 0 && (data & kPhyReset))
    {
      NetResetAdapter();
      data = static_cast<uint16_t>((data & ~kPhyReset) | 1);
    }
    dev9.phyRegisters[reg] = data;
  }
  SetEmac3Value(kSmapEmac3StaCtrl, value | kStaCtrlComplete);
}

void WriteTxMode0(uint32_t value)
{
  if (!(value & kTxGnp0))
    LogError("DEV9: SMAP_R_EMAC3_TxMODE0_L: SMAP_E3_TX_GNP_0 not set");
  SmapTransmit();
  value &= ~kTxGnp0;
  SetEmac3Value(kSmapEmac3TxMode0, value);
  if (value)
    LogError("DEV9: SMAP_R_EMAC3_TxMODE0_L: extra bits set !");
}

} // namespace

bool SmapIsEmac3(uint32_t address)
{
  return address >= kSmapEmac3First && address <= kSmapEmac3Last && (address & ~3u) != kUnusedSlot;
}

void Emac3Write16(uint32_t address, uint16_t value)
{
  Dev9SetMirror16(address, value);
  if (!(address & 2))
    return;
  const uint32_t reg = address & ~3u;
  const uint32_t full = Emac3Value(reg);
  switch (reg)
  {
    case kSmapEmac3Mode0:
      SetEmac3Value(reg, (full & ~0x20000000u) | 0xC0000000u);
      SetEmac3Value(kSmapEmac3StaCtrl, Emac3Value(kSmapEmac3StaCtrl) | kStaCtrlComplete);
      break;
    case kSmapEmac3TxMode0:
      WriteTxMode0(full);
      break;
    case kSmapEmac3TxMode1:
      break;
    case kSmapEmac3StaCtrl:
      PhyAccess(full);
      break;
    default:
      LogVerbose("DEV9: SMAP: emac3 write  %x=%x", reg, full);
      break;
  }
}
