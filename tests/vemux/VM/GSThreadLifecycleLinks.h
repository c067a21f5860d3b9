// The life cycle's recording links with the real GS thread, which takes a running machine's vsyncs
// (through the GS thread's recording fakes).
#pragma once

#include "FakeLifecycleLinks.h"

#include "vemux/GS/Renderers/Common/MTGS.h"

class GSThreadLifecycleLinks : public FakeLifecycleLinks
{
public:
  bool IsGSThreadOpen() override { return MTGS::IsGSThreadOpen(); }
  bool StartGSThread() override { return Note("StartGSThread") && MTGS::StartThread(); }
  void CloseGSThread() override
  {
    Note("CloseGSThread");
    MTGS::CloseGSThread();
  }
};
