// What the graphics page derives from the stored settings at the start of each frame. GS thread,
// settings lock held.
#pragma once

class SettingsInterface;

namespace FullscreenUI {

struct GraphicsPageValues
{
  // The stored renderer (-1 automatic) and the one in effect (automatic resolved).
  int renderer_setting;
  int renderer;
  bool hardware;
  bool dx11;
  bool vulkan;
  // The adapter allows more than 12 multipliers.
  bool extended_available;
  int max_multiplier;
  // The "Internal Resolution" choices offered.
  int multiplier_choices;
};

namespace Internal {

// Also lists the adapters when the renderer in effect changed, as the page does.
GraphicsPageValues DeriveGraphicsPageValues(SettingsInterface* bsi);

} // namespace Internal

} // namespace FullscreenUI
