// A machine with both VU units and the VIFs installed (real lower tables, VU memory attached,
// both VIFs and the GIF reset), fed by hand: packets go straight to the command processor, as a
// DMA channel or the FIFO port would hand them over.
#pragma once

#include "vemux/VU/VuMachineFixture.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifLinks.h"
#include "vemux/VIF/VifState.h"

#include <vector>

class VifMachineTest : public VuCop2Test
{
protected:
  void SetUp() override
  {
    VuCop2Test::SetUp();
    gifUnit.Reset(false);
    vif0Reset();
    vif1Reset();
  }
  void TearDown() override
  {
    Vif::SetVuLinks(nullptr);
    VuCop2Test::TearDown();
  }

  // One packet of words to unit `unit`; true unless it stalled.
  static bool Feed(uint32_t unit, const std::vector<uint32_t>& words)
  {
    return vifTransfer(unit, words.data(), static_cast<uint32_t>(words.size()), false);
  }
  // The words of the packet that the last transfer did not consume.
  static uint32_t WordsLeft(uint32_t unit) { return vifStates[unit].packetWordsLeft; }
};
