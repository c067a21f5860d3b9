#include "vemux/ImGui/FullscreenUISettingsReset.h"

#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISettingsMessages.h"

void FullscreenUI::DoResetSettings()
{
  using Internal::Tr;
  ShowSettingsYesNo(fmt::format("\U0001F525 {}", Tr("Reset Settings")),
                    Tr("Are you sure you want to restore the default settings? Any preferences will be lost."),
                    [](bool yes) {
                      if (!yes)
                        return;
                      // The toast reports what the host did, so it is posted back once the reset
                      // has run; a task the CPU thread never runs shows none.
                      Host::RunOnCPUThread([] {
                        const bool reset = Host::ResetSettingsToDefaults(false, true, false, false, false);
                        MTGS::QueueGSThreadCall([reset] {
                          if (reset)
                            ShowSettingsToast(kIconSuccess, Tr("Settings reset to defaults."));
                          else
                            ShowSettingsToast(kIconWarning, Tr("Settings could not be reset."));
                        });
                      });
                    });
}
