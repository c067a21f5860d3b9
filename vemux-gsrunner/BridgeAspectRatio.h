// The aspect-ratio names the host may give (environment and overlay menu), and storing a ratio
// into the configuration record.
#pragma once

#include "vemux/Config/Config.h"

struct BridgeAspectChoice
{
  const char* name;
  AspectRatioType ratio;
  float custom;  // the custom ratio; 0 for none
};

// "stretch", "auto", "4:3", "16:9", "16:10" or "21:9", compared exactly; null for any other text.
const BridgeAspectChoice* FindBridgeAspect(const char* name);

// Code that reads the configuration record sees the ratio the GS uses.
void StoreBridgeAspect(AspectRatioType ratio, float custom);
