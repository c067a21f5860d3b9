#include "vemux/EE/EeFrameLinks.h"

namespace {

EeFrameLinks s_default_links;
EeFrameLinks* s_links = &s_default_links;

} // namespace

EeFrameLinks::~EeFrameLinks() = default;

void EeFrameLinks::HandleGuestVsync() {}

void EeFrameLinks::PollInputAndRecording() {}

void EeFrameLinks::TickMemoryCards() {}

void Ee::SetFrameLinks(EeFrameLinks* links)
{
  s_links = links ? links : &s_default_links;
}

EeFrameLinks& Ee::FrameLinks()
{
  return *s_links;
}
