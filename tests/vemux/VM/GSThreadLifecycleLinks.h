// The life cycle's recording links with the real GS thread, which takes a running machine's vsyncs
// (through the GS thread's recording fakes) and is waited for as the machine's own links wait.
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
  void WaitGS(bool sync_registers) override
  {
    if (MTGS::IsGSThreadOpen())
      MTGS::WaitGS(sync_registers, false, false);
  }
};
