#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

const uint32_t NvOptimusEnablement = 1;
const uint32_t AmdPowerXpressRequestHighPerformance = 1;

uint32_t zelt_vemux_gs_bridge_version()
{
  return 5;
}
