#include "vemux/EE/EeFrameLinks.h"

namespace {

EeFrameLinks s_default_frame_links;
EeFrameLinks* s_frame_links = &s_default_frame_links;

} // namespace

EeFrameLinks::~EeFrameLinks() = default;

void EeFrameLinks::HandleGuestVsync() {}

void EeFrameLinks::PollInputAndRecording() {}

void EeFrameLinks::TickMemoryCards() {}

void Ee::SetFrameLinks(EeFrameLinks* links)
{
  s_frame_links = links ? links : &s_default_frame_links;
}

EeFrameLinks& Ee::FrameLinks()
{
  return *s_frame_links;
}
