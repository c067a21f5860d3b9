#include "vemux/SPU2/Spu2.h"

#include "vemux/GS/GSFreezeData.h"
#include "vemux/IOP/IopDma.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopRegisters.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

namespace {

// IOP cycles of one 48 kHz sample, the step the unit runs in.
constexpr uint64_t kSampleTick = 768;
// A transfer's time: one IOP cycle per halfword moved.
constexpr uint32_t kCyclesPerHalfword = 1;

constexpr uint32_t kRamHalfwords = 0x100000;
// The SPU2 window is 2 KiB, core 1's registers 1 KiB above core 0's; the PS1 window follows it in
// the register file.
constexpr uint32_t kWindowBytes = 0x800;
constexpr uint32_t kPs1WindowBytes = 0x200;
constexpr uint32_t kCoreStride = 0x400;
constexpr uint32_t kTransferAddressHigh = 0x1A8;
constexpr uint32_t kTransferAddressLow = 0x1AA;
constexpr uint32_t kStatus = 0x344;
// Status bit 7: ready for a transfer; bit 10: a transfer runs.
constexpr uint16_t kStatusReady = 1u << 7;
constexpr uint16_t kStatusBusy = 1u << 10;

struct Transfer
{
  uint8_t pending;
  uint8_t reserved[7];
  uint64_t endCycle;
};

// What the save state holds besides the sound memory, as it lies in memory.
struct UnitState
{
  uint64_t lastCycle;
  Transfer transfers[2];
  uint16_t registers[(kWindowBytes + kPs1WindowBytes) / 2];
};

constexpr char kMarker[4] = {'S', 'P', 'U', '2'};
constexpr uint32_t kFreezeVersion = 1;
constexpr uint32_t kFreezeSize = sizeof(kMarker) + sizeof(kFreezeVersion) + sizeof(UnitState) + kRamHalfwords * 2;

UnitState s_unit;
uint16_t s_ram[kRamHalfwords];

uint32_t RegisterIndex(uint32_t address)
{
  if ((address & 0x1FFFFE00) == 0x1F801C00)
    return (kWindowBytes + (address & (kPs1WindowBytes - 1))) / 2;
  return (address & (kWindowBytes - 1)) / 2;
}

uint16_t& CoreRegister(uint32_t core, uint32_t offset)
{
  return s_unit.registers[(core * kCoreStride + offset) / 2];
}

bool IsStatusRegister(uint32_t index)
{
  return index == kStatus / 2 || index == (kCoreStride + kStatus) / 2;
}

void ResetCores()
{
  std::memset(&s_unit, 0, sizeof(s_unit));
  s_unit.lastCycle = iopCpuRegs.cycle;
  CoreRegister(0, kStatus) = kStatusReady;
  CoreRegister(1, kStatus) = kStatusReady;
}

uint32_t TransferAddress(uint32_t core)
{
  return (CoreRegister(core, kTransferAddressHigh) & 0xF) << 16 | CoreRegister(core, kTransferAddressLow);
}

void SetTransferAddress(uint32_t core, uint32_t address)
{
  CoreRegister(core, kTransferAddressHigh) = static_cast<uint16_t>((address >> 16) & 0xF);
  CoreRegister(core, kTransferAddressLow) = static_cast<uint16_t>(address);
}

// Starts the core's transfer of `halfwords`, or lengthens the one that runs.
void Begin(uint32_t core, uint32_t halfwords)
{
  Transfer& transfer = s_unit.transfers[core];
  const uint64_t length = uint64_t{halfwords} * kCyclesPerHalfword;
  if (transfer.pending)
  {
    transfer.endCycle += length;
  }
  else
  {
    transfer.pending = 1;
    transfer.endCycle = iopCpuRegs.cycle + length;
  }
  uint16_t& status = CoreRegister(core, kStatus);
  status = static_cast<uint16_t>((status & ~kStatusReady) | kStatusBusy);
}

// Hands `copy` the sound memory from the core's transfer address on, in pieces that wrap at its
// end, with the offset into the IOP side; the address moves past the transfer.
template <typename Copy>
void MoveSoundMemory(uint32_t core, uint32_t halfwords, Copy copy)
{
  uint32_t address = TransferAddress(core);
  uint32_t done = 0;
  while (done < halfwords)
  {
    const uint32_t piece = std::min(halfwords - done, kRamHalfwords - address);
    copy(s_ram + address, done, piece);
    done += piece;
    address = (address + piece) % kRamHalfwords;
  }
  SetTransferAddress(core, address);
}

void DmaWrite(uint32_t core, const uint16_t* source, uint32_t halfwords)
{
  MoveSoundMemory(core, halfwords, [source](uint16_t* ram, uint32_t at, uint32_t piece) {
    std::memcpy(ram, source + at, size_t{piece} * 2);
  });
  Begin(core, halfwords);
}

void DmaRead(uint32_t core, uint16_t* destination, uint32_t halfwords)
{
  MoveSoundMemory(core, halfwords, [destination](const uint16_t* ram, uint32_t at, uint32_t piece) {
    std::memcpy(destination + at, ram, size_t{piece} * 2);
  });
  Begin(core, halfwords);
}

void OnDmaDone(uint32_t core)
{
  uint16_t& status = CoreRegister(core, kStatus);
  status = static_cast<uint16_t>((status | kStatusReady) & ~kStatusBusy);
}

// A state from before the unit kept its own: a channel it had started (exact start value, enabled)
// still waits for its end, which comes at the next tick.
void ResumeStartedChannel(uint32_t core, uint32_t channelBase, uint32_t dpcr, uint32_t enableBit)
{
  const uint32_t chcr = iopHwRead32(channelBase + 8);
  if ((chcr == 0x01000200 || chcr == 0x01000201) && ((iopHwRead32(dpcr) >> enableBit) & 1))
    Begin(core, 0);
}

int32_t Load(const FreezeBlock& block)
{
  if (block.size == sizeof(kMarker) && std::memcmp(block.data, kMarker, sizeof(kMarker)) == 0)
  {
    ResetCores();
    ResumeStartedChannel(0, 0x10C0, 0x10F0, 19);
    ResumeStartedChannel(1, 0x1500, 0x1570, 3);
    return 0;
  }
  uint32_t version = 0;
  if (block.size != static_cast<int32_t>(kFreezeSize) || std::memcmp(block.data, kMarker, sizeof(kMarker)) != 0)
    return -1;
  const uint8_t* in = block.data + sizeof(kMarker);
  std::memcpy(&version, in, sizeof(version));
  if (version != kFreezeVersion)
    return -1;
  in += sizeof(version);
  std::memcpy(&s_unit, in, sizeof(s_unit));
  std::memcpy(s_ram, in + sizeof(s_unit), sizeof(s_ram));
  return 0;
}

void Save(const FreezeBlock& block)
{
  uint8_t* out = block.data;
  std::memcpy(out, kMarker, sizeof(kMarker));
  std::memcpy(out + sizeof(kMarker), &kFreezeVersion, sizeof(kFreezeVersion));
  out += sizeof(kMarker) + sizeof(kFreezeVersion);
  std::memcpy(out, &s_unit, sizeof(s_unit));
  std::memcpy(out + sizeof(s_unit), s_ram, sizeof(s_ram));
}

} // namespace

bool spu2Initialize()
{
  std::memset(s_ram, 0, sizeof(s_ram));
  ResetCores();
  return true;
}

// The register file is the same in both modes.
void spu2ResetState(bool)
{
  ResetCores();
}

uint16_t spu2ReadRegister(uint32_t address)
{
  spu2CatchUp();
  return s_unit.registers[RegisterIndex(address)];
}

void spu2WriteRegister(uint32_t address, uint16_t value)
{
  spu2CatchUp();
  const uint32_t index = RegisterIndex(address);
  if (!IsStatusRegister(index))
    s_unit.registers[index] = value;
}

void spu2Dma4Write(const uint16_t* source, uint32_t halfwords)
{
  DmaWrite(0, source, halfwords);
}

void spu2Dma7Write(const uint16_t* source, uint32_t halfwords)
{
  DmaWrite(1, source, halfwords);
}

void spu2Dma4Read(uint16_t* destination, uint32_t halfwords)
{
  DmaRead(0, destination, halfwords);
}

void spu2Dma7Read(uint16_t* destination, uint32_t halfwords)
{
  DmaRead(1, destination, halfwords);
}

void spu2OnDma4Done()
{
  OnDmaDone(0);
}

void spu2OnDma7Done()
{
  OnDmaDone(1);
}

void spu2CatchUp()
{
  // After the IOP's clock was set back (a reset that kept the unit) the unit follows it.
  const uint64_t now = iopCpuRegs.cycle;
  if (now < s_unit.lastCycle)
    s_unit.lastCycle = now;
  s_unit.lastCycle += (now - s_unit.lastCycle) / kSampleTick * kSampleTick;
  for (uint32_t core = 0; core < 2; core++)
  {
    Transfer& transfer = s_unit.transfers[core];
    if (!transfer.pending || transfer.endCycle > s_unit.lastCycle)
      continue;
    transfer.pending = 0;
    if (core == 0)
      iopSpu2Core0DmaDone();
    else
      iopSpu2Core1DmaDone();
  }
}

uint64_t spu2LastCycle()
{
  return s_unit.lastCycle;
}

int32_t spu2FreezeCallback(FreezeAction action, FreezeBlock* block)
{
  if (action == FreezeAction::QuerySize)
  {
    block->size = static_cast<int32_t>(kFreezeSize);
    return 0;
  }
  if (!block->data)
  {
    LogError("SPU2 savestate null pointer!");
    return -1;
  }
  if (action == FreezeAction::Load)
    return Load(*block);
  if (block->size < static_cast<int32_t>(kFreezeSize))
    return -1;
  Save(*block);
  return 0;
}
