#pragma once

#include "platform/posix/UniqueFd.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The game pad reader: a Sony pad's buttons as "pad:" texts for the page.
namespace launcher {

inline constexpr std::size_t kPadButtons = 9;
// up, down, left, right, cross, circle, l1, r1, start
using PadStates = std::array<bool, kPadButtons>;
using PadCallback = std::function<void(const std::wstring&)>;
// Finds a connected pad: its device, and whether it is connected by Bluetooth.
using PadFinder = std::function<posix::UniqueFd(bool* bluetooth)>;

// The button states of one input report; false for a report to ignore.
bool parsePadReport(const std::uint8_t* report, std::size_t length, bool bluetooth, PadStates* states);

// Which buttons are held and when a held direction repeats, for one connection.
class PadButtons {
public:
  // A report at time t (seconds): a press posts its name; a held direction posts again 0.38 s
  // after the press and every 0.11 s after that. The first report only learns what is held.
  void onReport(const PadStates& states, double t, const PadCallback& post);

private:
  std::array<bool, kPadButtons> held_{};
  std::array<double, kPadButtons> nextRepeat_{};
  bool firstReport_ = true;
};

// The first connected Sony game pad among the raw HID devices.
posix::UniqueFd openPad(bool* bluetooth);
// The reader's loop until running is cleared: search every 2 seconds, "pad:host", the buttons,
// "pad:lost" when a read fails or ends.
void runPadReader(const PadFinder& find, const PadCallback& callback, const std::atomic<bool>& running);
// What the reader searches with; tests replace it before the first start.
extern PadFinder padFinder;
// Starts the reader thread once per process; later calls do nothing.
void startPadReader(PadCallback callback);

}  // namespace launcher
