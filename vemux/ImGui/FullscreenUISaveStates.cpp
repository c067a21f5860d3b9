#include "vemux/ImGui/FullscreenUISaveStates.h"

// No state list is offered over the running game yet; the pause menu stays open.
bool FullscreenUI::OpenSaveStateSelector(bool /*loading*/)
{
  return false;
}
