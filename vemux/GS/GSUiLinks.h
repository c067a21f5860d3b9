#pragma once

#include "vemux/GS/Renderers/Common/GSRendererLinks.h"

// The renderer links of the on-screen UI: the ImGui manager is set up and torn down with the
// device, follows the window and the options, begins and skips its frames with the presents and
// draws the on-screen display into each of them. GSopen installs these links when no other layer
// has installed its own; a later layer that adds statistics or a full-screen UI derives from
// them to keep the UI.
class GSUiLinks : public GSRendererLinks
{
public:
  bool InitializeUi() override;
  void TeardownUi(bool clear_state) override;
  void SyncUiWindowSize() override;
  void ReloadUiFonts() override;
  void RequestUiScaleUpdate() override;
  void BeginUiFrame() override;
  void SkipUiFrame() override;
  void DrawOnScreenDisplay() override;
};

// Installs the UI links, and routes the GS device layer's on-screen messages into the UI's queue,
// where no other links or message sink are installed. GS owner thread, while no GS is open.
void GSInstallUiLinksUnlessInstalled();
// Restores the default links when the UI links installed by the call above are still in place.
void GSUninstallUiLinks();
