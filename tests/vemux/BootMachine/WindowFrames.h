// The interface's frames as a window script waits for them: a hook on the interface's ImGui
// context counts the frames it begins and wakes a waiting thread at each, so that a wait for a
// number of frames asks the GS thread for the frame number once a frame, not over and over.
#pragma once

#include <chrono>
#include <cstdint>

// On the GS thread: the interface's frame number (0 while it has no ImGui context), with the hook
// put on its context first when that context has none yet.
int HookedFrameNumber();
// The frames begun so far, as the hook counted them.
uint64_t FramesBegun();
// Waits until the hook counts a frame after `seen`, or `limit` passes: a context made since the
// last HookedFrameNumber call has no hook yet.
void WaitForFrameAfter(uint64_t seen, std::chrono::milliseconds limit);
