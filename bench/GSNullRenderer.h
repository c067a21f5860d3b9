#pragma once

#include "vemux/GS/GSState.h"

// A renderer that draws nothing, so that a benchmark measures the GS state machine alone.
class GSNullRenderer final : public GSState
{
public:
  bool IsCoverageAlphaSupported() override { return false; }
  void Draw() override {}
};
