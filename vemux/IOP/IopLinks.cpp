#include "vemux/IOP/IopLinks.h"

#include "vemux/IOP/IopHwRegisters.h"

#include <cstring>

namespace {

IopLinks s_default_links;
IopLinks* s_links = &s_default_links;

} // namespace

IopLinks::~IopLinks() = default;

// Without root counters the next counter event stays far ahead of any cycle.
uint64_t IopLinks::CounterEventStart()
{
  return 0;
}

int32_t IopLinks::CounterEventDelta()
{
  return INT32_MAX;
}

void IopLinks::UpdateCounters() {}

void IopLinks::ResetHardware()
{
  std::memset(iopHwRegs, 0, kIopHwBlockSize);
}

void IopLinks::CloseHostHandles() {}

uint32_t IopLinks::RunImportHook(uint32_t, uint32_t)
{
  return 0;
}

void IopLinks::ClearIrxModules() {}

const char* IopLinks::InjectedModulePath()
{
  return "";
}

bool IopLinks::ExecuteCop2()
{
  return false;
}

bool IopLinks::LoadCop2(uint32_t, uint32_t)
{
  return false;
}

bool IopLinks::StoreCop2(uint32_t, uint32_t*)
{
  return false;
}

uint8_t IopLinks::CdvdRead(uint32_t)
{
  return 0;
}

void IopLinks::CdvdWrite(uint32_t, uint8_t) {}

uint16_t IopLinks::Spu2Read(uint32_t)
{
  return 0;
}

void IopLinks::Spu2Write(uint32_t, uint16_t) {}

uint32_t IopLinks::Dev9Read(uint32_t, uint32_t)
{
  return 0;
}

void IopLinks::Dev9Write(uint32_t, uint32_t, uint32_t) {}

uint32_t IopLinks::HwPageRead(uint32_t, uint32_t address, uint32_t width)
{
  const uint32_t offset = address & 0xFFFF;
  uint32_t value = 0;
  std::memcpy(&value, iopHwRegs + offset, width / 8);
  return value;
}

void IopLinks::HwPageWrite(uint32_t, uint32_t address, uint32_t width, uint32_t value)
{
  std::memcpy(iopHwRegs + (address & 0xFFFF), &value, width / 8);
}

void Iop::SetLinks(IopLinks* links)
{
  s_links = links ? links : &s_default_links;
}

IopLinks& Iop::Links()
{
  return *s_links;
}
