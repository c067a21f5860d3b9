#include "vemux/Recording/InputRecordingHotkeys.h"

#include "vemux/Input/HotkeyEntry.h"
#include "vemux/Recording/InputRecording.h"
#include "vemux/VM/VMManager.h"

namespace {

void ToggleMode(int32_t pressed)
{
  if (pressed == 0 && VMManager::IsVMLive())
    g_input_recording_state.controls().toggleMode();
}

} // namespace

const HotkeyEntry g_input_recording_hotkeys[] = {
  {"InputRecToggleMode", "System", "Toggle Input Recording Mode", ToggleMode},
  {nullptr, nullptr, nullptr, nullptr},
};
