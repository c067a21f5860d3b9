#include "vemux/DEV9/Dev9IopLinks.h"

namespace {

Dev9IopLinks s_default_links;
Dev9IopLinks* s_links = &s_default_links;

} // namespace

Dev9IopLinks::~Dev9IopLinks() = default;

void Dev9IopLinks::DmaDone() {}

void Dev9IopLinks::ScheduleEvent(uint32_t) {}

void Dev9::SetIopLinks(Dev9IopLinks* links)
{
  s_links = links ? links : &s_default_links;
}

void Dev9::SignalIopDmaDone()
{
  s_links->DmaDone();
}

void Dev9::ScheduleIopEvent(uint32_t cycles)
{
  s_links->ScheduleEvent(cycles);
}
