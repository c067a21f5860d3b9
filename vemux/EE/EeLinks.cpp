#include "vemux/EE/EeLinks.h"

#include "vemux/EE/EeDataArea.h"

#include "common/HostPlatform.h"
#include "common/Logger.h"

#include <cstdlib>

namespace {

EeLinks s_default_links;
EeLinks* s_links = &s_default_links;

} // namespace

EeLinks::~EeLinks() = default;

bool EeLinks::InterpreterActive()
{
  return false;
}

void EeLinks::CancelInstruction()
{
  // Only the interpreter asks for it, and without one nothing can resume.
  LogError("CancelInstruction without an active interpreter");
  std::abort();
}

void EeLinks::ExitExecution() {}

void EeLinks::UpdatePerformanceCounters() {}

void EeLinks::ResetIop() {}

void EeLinks::ResetDeci2() {}

void EeLinks::ForgetBreakpointSkip() {}

bool EeLinks::HostToDataOffset(const void*, uint32_t*, PageAccess*)
{
  return false;
}

void EeLinks::FastmemMapPage(uint32_t, uint32_t, PageAccess) {}

void EeLinks::FastmemUnmapPage(uint32_t) {}

uint8_t* EeLinks::DataAreaAddress(uint32_t offset)
{
  return dataAreaAddress(offset);
}

void Ee::SetLinks(EeLinks* links)
{
  s_links = links ? links : &s_default_links;
}

EeLinks& Ee::Links()
{
  return *s_links;
}
