#pragma once

#include <atomic>

// Whether a full-motion video is playing, as the machine's movie detection last found it. The EE
// side's vertical blank sets it on the EE thread and the texture dump decision reads it on the GS
// thread; under the bridge no EE side runs and it stays false.
extern std::atomic<bool> g_fmv_playing;
