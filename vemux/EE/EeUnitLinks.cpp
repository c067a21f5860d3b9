#include "vemux/EE/EeUnitLinks.h"

#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeRegisters.h"

#include <cstring>

namespace {

EeUnitLinks s_default_unit_links;

} // namespace

EeUnitLinks* Ee::installedUnitLinks = &s_default_unit_links;

EeUnitLinks::~EeUnitLinks() = default;

uint32_t EeUnitLinks::DmacRegisterRead(uint32_t)
{
  return 0;
}

bool EeUnitLinks::DmacRegisterWrite(uint32_t, uint32_t*)
{
  return true;
}

uint32_t EeUnitLinks::Vif0RegisterRead(uint32_t)
{
  return 0;
}

bool EeUnitLinks::Vif0RegisterWrite(uint32_t, uint32_t)
{
  return true;
}

uint32_t EeUnitLinks::Vif1RegisterRead(uint32_t)
{
  return 0;
}

bool EeUnitLinks::Vif1RegisterWrite(uint32_t, uint32_t)
{
  return true;
}

u128 EeUnitLinks::Vif1FifoRead()
{
  return u128::From64(0);
}

void EeUnitLinks::Vif0FifoWrite(const u128&) {}

void EeUnitLinks::Vif1FifoWrite(const u128&) {}

void EeUnitLinks::GifFifoWrite(const u128&) {}

bool EeUnitLinks::GifFifoHasData()
{
  return false;
}

void EeUnitLinks::Sif2ReadWord() {}

void EeUnitLinks::ResumeGifPaths() {}

uint32_t EeUnitLinks::IpuRegisterRead(uint32_t)
{
  return 0;
}

uint64_t EeUnitLinks::IpuRegisterRead64(uint32_t)
{
  return 0;
}

bool EeUnitLinks::IpuRegisterWrite(uint32_t, uint32_t)
{
  return true;
}

bool EeUnitLinks::IpuRegisterWrite64(uint32_t, uint64_t)
{
  return true;
}

u128 EeUnitLinks::IpuOutFifoRead()
{
  return u128::From64(0);
}

void EeUnitLinks::IpuInFifoWrite(const u128&) {}

void EeUnitLinks::ResetSif() {}

void EeUnitLinks::ResetIpu() {}

void EeUnitLinks::ResetVif0() {}

void EeUnitLinks::ResetVif1() {}

void EeUnitLinks::ResetGifFifo() {}

void EeUnitLinks::RunVuUnits() {}

void EeUnitLinks::DiscardVuMicroCode(uint32_t, uint32_t, uint32_t) {}

void EeUnitLinks::WaitVu1ThreadIdle() {}

void EeUnitLinks::QueueVu1MicroWrite(uint32_t offset, const void* data, uint32_t size)
{
  if (uint8_t* memory = vuMemory(kVu1MicroOffset))
    std::memcpy(memory + offset, data, size);
}

void EeUnitLinks::QueueVu1DataWrite(uint32_t offset, const void* data, uint32_t size)
{
  if (uint8_t* memory = vuMemory(kVu1DataOffset))
    std::memcpy(memory + offset, data, size);
}

void EeUnitLinks::ResetVuRegisterFiles() {}

uint32_t EeUnitLinks::VpuStat()
{
  return 0;
}

bool EeUnitLinks::Vu1ThreadInUse()
{
  return false;
}

void EeUnitLinks::FinishVu0Program() {}

void EeUnitLinks::RunVu1Cycles(uint32_t) {}

uint64_t EeUnitLinks::Vu1Cycle()
{
  return eeCpuRegs.cycle;
}

void EeUnitLinks::CatchUpVu(uint32_t) {}

void EeUnitLinks::ExecuteCop2() {}

void EeUnitLinks::LoadQuadwordCop2() {}

void EeUnitLinks::StoreQuadwordCop2() {}

void Ee::SetUnitLinks(EeUnitLinks* links)
{
  installedUnitLinks = links ? links : &s_default_unit_links;
}
