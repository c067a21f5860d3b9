// What the start of each guest vertical blank runs outside the EE, besides the frame pacing and
// the GS hand-off: the VM manager's per-vsync housekeeping (input macros, continuous patches,
// frame advance, achievements), the input polling with the input recording, and the memory
// cards' per-frame ticks. Those are built after this layer; the default does nothing. Tests
// install their own.
#pragma once

class EeFrameLinks
{
public:
  virtual ~EeFrameLinks();

  virtual void HandleGuestVsync();
  virtual void PollInputAndRecording();
  // The re-insertion countdowns of ejected cards, then the card write-activity countdown.
  virtual void TickMemoryCards();
};

namespace Ee {

// Null restores the default links.
void SetFrameLinks(EeFrameLinks* links);
EeFrameLinks& FrameLinks();

} // namespace Ee
