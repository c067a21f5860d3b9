#include "vemux-gsrunner/BridgeAspectRatio.h"

#include <cstring>

namespace {

// 16:10 and 21:9 have no ratio of their own: they are the automatic ratio with a custom one.
constexpr BridgeAspectChoice kAspectChoices[] = {
  {"stretch", AspectRatioType::Stretch, 0.0f},   {"auto", AspectRatioType::Auto4_3_3_2, 0.0f},
  {"4:3", AspectRatioType::R4_3, 0.0f},          {"16:9", AspectRatioType::R16_9, 0.0f},
  {"16:10", AspectRatioType::Auto4_3_3_2, 1.6f}, {"21:9", AspectRatioType::Auto4_3_3_2, 2.3333333f},
};

}  // namespace

const BridgeAspectChoice* FindBridgeAspect(const char* name)
{
  if (!name)
    return nullptr;
  for (const BridgeAspectChoice& choice : kAspectChoices)
  {
    if (std::strcmp(choice.name, name) == 0)
      return &choice;
  }
  return nullptr;
}

void StoreBridgeAspect(AspectRatioType ratio, float custom)
{
  g_emulator_config.GS.AspectRatio = ratio;
  g_emulator_config.CurrentAspectRatio = ratio;
  g_emulator_config.CurrentCustomAspectRatio = custom;
}
