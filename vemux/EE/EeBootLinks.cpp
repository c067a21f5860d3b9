#include "vemux/EE/EeBootLinks.h"

namespace {

EeBootLinks s_default_boot_links;
EeBootLinks* s_boot_links = &s_default_boot_links;

} // namespace

EeBootLinks::~EeBootLinks() = default;

bool EeBootLinks::ReachedElfEntryPoint()
{
  return true;
}

uint32_t EeBootLinks::CurrentElfEntryPoint()
{
  return 0xFFFFFFFF;
}

void EeBootLinks::OnElfEntryReached() {}

void EeBootLinks::EeloadHook() {}

void EeBootLinks::EeloadHook2() {}

void EeBootLinks::LoadBiosIntoRom() {}

void EeBootLinks::ReadOsdSettingsFromNvm() {}

void EeBootLinks::ApplyDynamicPatches(uint32_t) {}

bool EeBootLinks::HasDynamicPatches()
{
  return false;
}

VEMUX_JIT_CALL void eeloadHook()
{
  s_boot_links->EeloadHook();
}

VEMUX_JIT_CALL void eeloadHook2()
{
  s_boot_links->EeloadHook2();
}

void Ee::SetBootLinks(EeBootLinks* links)
{
  s_boot_links = links ? links : &s_default_boot_links;
}

EeBootLinks& Ee::BootLinks()
{
  return *s_boot_links;
}
