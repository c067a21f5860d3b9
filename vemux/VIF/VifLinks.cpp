#include "vemux/VIF/VifLinks.h"

#include "vemux/VIF/VifState.h"

namespace {

VifVuLinks s_default_links;
VifVuLinks* s_links = &s_default_links;

} // namespace

VifVuLinks::~VifVuLinks() = default;

uint32_t VifVuLinks::VpuStat()
{
  return 0;
}

void VifVuLinks::StartMicroProgram(uint32_t, int32_t) {}

bool VifVuLinks::Vu1ThreadInUse()
{
  return false;
}

void VifVuLinks::QueueVif1Unpack(const VifUnitState&, const VifRegisters&, const uint8_t*, uint32_t) {}

const VifUnitState& VifVuLinks::Vif1ThreadState()
{
  return vif1State;
}

void VifVuLinks::QueueVif1RowWrite(const uint32_t*) {}

void VifVuLinks::QueueVif1ColumnWrite(const uint32_t*) {}

void VifVuLinks::CatchUpVu(uint32_t) {}

void VifVuLinks::ApplyVu1ThreadEvents() {}

void Vif::SetVuLinks(VifVuLinks* links)
{
  s_links = links ? links : &s_default_links;
}

VifVuLinks& Vif::VuLinks()
{
  return *s_links;
}
