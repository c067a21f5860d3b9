#include "vemux/GS/Renderers/HW/Fixes/GSRendererHWFixes.h"

#include <cstddef>

namespace {

// Their order is the index the GS options hold.
constexpr std::string_view kGetSkipCountNames[] = {
  "GSC_IRem",
  "GSC_Manhunt2",
  "GSC_MidnightClub3",
  "GSC_SacredBlaze",
  "GSC_GuitarHero",
  "GSC_SFEX3",
  "GSC_DTGames",
  "GSC_TalesOfLegendia",
  "GSC_TalesofSymphonia",
  "GSC_UrbanReign",
  "GSC_BlackAndBurnoutSky",
  "GSC_BlueTongueGames",
  "GSC_NFSUndercover",
  "GSC_PolyphonyDigitalGames",
  "GSC_MetalGearSolid3",
  "GSC_Battlefield2",
  "GSC_Turok",
  "GSC_NamcoGames",
  "GSC_SandGrainGames",
  "GSC_BurnoutGames",
  "GSC_UltramanFightingEvolution",
};
constexpr std::string_view kBeforeDrawNames[] = {
  "OI_PointListPalette", "OI_DBZBTGames", "OI_RozenMaidenGebetGarden",
  "OI_SonicUnleashed",   "OI_ArTonelico2", "OI_BurnoutGames",
};
constexpr std::string_view kMoveHandlerNames[] = {"MV_Growlanser", "MV_Ico"};

template <size_t N>
int16_t IndexOf(const std::string_view (&names)[N], std::string_view name)
{
  for (size_t i = 0; i < N; i++)
  {
    if (names[i] == name)
      return static_cast<int16_t>(i);
  }
  return -1;
}

} // namespace

int16_t GSLookupGetSkipCountFunctionId(std::string_view name)
{
  return IndexOf(kGetSkipCountNames, name);
}

int16_t GSLookupBeforeDrawFunctionId(std::string_view name)
{
  return IndexOf(kBeforeDrawNames, name);
}

int16_t GSLookupMoveHandlerFunctionId(std::string_view name)
{
  return IndexOf(kMoveHandlerNames, name);
}
