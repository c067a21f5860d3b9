// The window registered for direct presentation, which the GS device is given when it opens
// (Host::ProvideRenderWindow).
#pragma once

#include <cstdint>

// Registers the host's window, replacing an earlier registration. Fails with "invalid Windows
// direct-present surface" unless the kind is the native window, both handles are set, the extent
// is non-zero and the scale above 0.
bool RegisterDirectSurface(uint32_t kind, uint32_t flags, void* window_handle, void* instance_handle, uint32_t width,
                           uint32_t height, float scale, char* err, uint32_t err_size);

// The refresh rate in Hz of the display that shows the registered window (0: unknown), for the
// speed limiter's sync to the host's refresh rate. Kept until the next registration.
void SetDirectSurfaceRefreshRate(float hz);

// Forgets the registration; the device then gets a record without a window.
void UnregisterDirectSurface();
