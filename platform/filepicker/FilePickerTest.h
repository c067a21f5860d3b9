#pragma once

// Test controls of the file dialog stand-in: script what the player does in each dialog shown
// and read what the dialog was set up with.

#include "platform/filepicker/DialogState.h"

#include <string>
#include <utility>
#include <vector>

namespace filepicker_test {

struct Answer {
  enum Kind { Choose, Cancel, FailShow, FailResult } kind = Cancel;
  std::wstring path;  // for Choose
};
inline Answer choose(std::wstring path) { return {Answer::Choose, std::move(path)}; }
inline Answer cancel() { return {Answer::Cancel, {}}; }

// From now on dialogs can be created; each Show takes the next answer (cancel when none is left).
// Forgets earlier records.
void install(std::vector<Answer> answers);
// Back to GTK's dialog, as in the shipped program.
void uninstall();

// How a dialog was set up when it was shown.
using Shown = filepicker_internal::DialogSetup;
std::vector<Shown> shown();

}  // namespace filepicker_test
