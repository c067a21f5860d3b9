#include "vemux/EE/EeLinks.h"

#include "vemux/EE/EeCop0.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/VtlbFastmem.h"

#include "common/HostPlatform.h"
#include "common/Logger.h"

#include <cstdlib>

namespace {

EeLinks s_default_ee_links;

} // namespace

EeLinks* Ee::installedLinks = &s_default_ee_links;

EeLinks::~EeLinks() = default;

bool EeLinks::InterpreterActive()
{
  return activeEeCpu == &EeInterpreterProvider;
}

void EeLinks::CancelInstruction()
{
  if (activeEeCpu)
    activeEeCpu->CancelInstruction();
  // Without a provider nothing can resume.
  LogError("CancelInstruction without an active execution provider");
  std::abort();
}

void EeLinks::ExitExecution()
{
  if (activeEeCpu)
    activeEeCpu->ExitExecution();
}

void EeLinks::UpdatePerformanceCounters()
{
  eeUpdatePerfCounters();
}

void EeLinks::ResetIop() {}

void EeLinks::ForgetBreakpointSkip() {}

bool EeLinks::HasBreakpointAt(uint32_t)
{
  return false;
}

void EeLinks::AddTemporaryBreakpoint(uint32_t) {}

bool EeLinks::HasMemoryChecks()
{
  return false;
}

bool EeLinks::BreakpointStopsAt(uint32_t)
{
  return false;
}

bool EeLinks::MemoryCheckStops(uint32_t, uint32_t, uint32_t, bool)
{
  return false;
}

void EeLinks::ClearBreakpointSkip() {}

bool EeLinks::HostToDataOffset(const void* host, uint32_t* offset, PageAccess* access)
{
  uint32_t bytes_left = 0;
  return vtlbHostToDataOffset(host, offset, &bytes_left, access);
}

void EeLinks::FastmemMapRange(uint32_t vaddr, uint32_t offset, uint32_t pages, PageAccess access)
{
  vtlbFastmemMapRange(vaddr, offset, pages, access);
}

void EeLinks::FastmemUnmapRange(uint32_t vaddr, uint32_t pages)
{
  vtlbFastmemUnmapRange(vaddr, pages);
}

uint8_t* EeLinks::DataAreaAddress(uint32_t offset)
{
  return dataAreaAddress(offset);
}

void Ee::SetLinks(EeLinks* links)
{
  installedLinks = links ? links : &s_default_ee_links;
}
