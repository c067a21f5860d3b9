// What a window script asks of the running program besides input: a hotkey's handler called as
// the input layer calls it, and one line of the machine's and the interface's state.
#pragma once

#include <cstdint>
#include <string>

// True when the input manager lists a hotkey of that name.
bool IsHotkeyName(const std::string& name);

// Calls the hotkey's handler with the key state on the CPU thread, the thread that processes
// input. Does not wait.
void PressHotkey(const std::string& name, int32_t pressed);

// "State: vm=... window=... osd=..." from the machine's, the interface's and the GS's own queries,
// once the work posted before has run on the CPU and GS threads and every save-state and
// screenshot file started before is written. The last field, osd, is the newest on-screen message.
std::string DescribeWindowState();

// "Focus: item=visible|hidden|none cursor=shown|hidden window=NAME" of the interface's keyboard
// focus, read on the GS thread: whether a focused item lies inside its window's visible part, and
// whether its highlight shows (only then does Return act on it). NAME has no spaces.
std::string DescribeWindowFocus();
