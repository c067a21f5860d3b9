#include "vemux/CDVD/CdvdLinks.h"

#include "common/LinkDefaultReached.h"
#include "vemux/Recording/InputRecording.h"

namespace {

CdvdLinks s_default_cdvd_links;
CdvdLinks* s_cdvd_links = &s_default_cdvd_links;

} // namespace

CdvdLinks::~CdvdLinks() = default;

uint32_t CdvdLinks::BiosVersion()
{
  return 0;
}

uint32_t CdvdLinks::BiosRegion()
{
  return 0;
}

bool CdvdLinks::BiosIsSmallImage()
{
  return false;
}

std::string CdvdLinks::BiosPath()
{
  return {};
}

bool CdvdLinks::FastBootRequested()
{
  return false;
}

std::string CdvdLinks::CurrentDiscSerial()
{
  return {};
}

// No card protocol is emulated: no folder card ever holds changes waiting to be written.
void CdvdLinks::MemcardSecondTick()
{
  LinkDefaultReached("CdvdLinks::MemcardSecondTick");
}

bool CdvdLinks::InputRecordingActive()
{
  return g_input_recording_state.RecordingActive();
}

void Cdvd::SetLinks(CdvdLinks* links)
{
  s_cdvd_links = links ? links : &s_default_cdvd_links;
}

CdvdLinks& Cdvd::Links()
{
  return *s_cdvd_links;
}
