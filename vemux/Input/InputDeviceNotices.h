// The input sources' notices about their devices: a source that loses a device it had open (a game
// controller unplugged) reports it here, and the host that set a listener hears of it.
#pragma once

#include <functional>
#include <string_view>

class SettingsInterface;

namespace InputManager {

// The listener hears of each device removed, by its identifier ("SDL-0"), on the thread that polls
// the sources. An empty function removes it. Any thread, before or between polls.
void SetDeviceRemovedListener(std::function<void(std::string_view device)> listener);
// A source's report that `device` is gone; the listener, if any, is called at once.
void OnDeviceRemoved(std::string_view device);

// Whether a binding of a controller port ("Pad1" to "Pad8") names an input of `device`, so that
// losing the device leaves a controller without its inputs.
bool DeviceHasPadBindings(const SettingsInterface& si, std::string_view device);

} // namespace InputManager
