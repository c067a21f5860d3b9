// Input recording: while a recording is active, each frame writes the controllers of ports 1 and
// 2 into the recording file (record mode) or pushes the recorded state into the pads (replay
// mode), keeps the recording's frame counter in step with state loads and resets, and publishes
// three status texts for the overlay. Everything runs on the thread that runs the machine.
#pragma once

#include "common/SmallString.h"
#include "vemux/Recording/InputRecordingControls.h"
#include "vemux/Recording/RecordingFile.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

class Error;
class SaveStateBase;

class InputRecording
{
public:
  // How the recording counts its frames.
  static constexpr uint32_t kStartFromPowerOn = 0;
  static constexpr uint32_t kStartFromSaveState = 1;

  ~InputRecording();

  InputRecordingControls& controls() { return m_controls; }
  RecordingFile& file() { return m_file; }

  bool RecordingActive() const { return m_active; }
  // Stops now while the machine is paused, otherwise at the next frame's turn.
  void stop();
  void stopNow();

  // Per-frame controller work, active or not.
  void processPads();
  void recordPad(const PadSnapshot& snapshot, uint32_t port, uint32_t slot);
  std::optional<PadSnapshot> replayPad(uint32_t port, uint32_t slot);
  void runQueuedActions();
  void advanceFrame();
  void checkReplayEnd();
  void onMachineReset();
  void onStateLoaded();
  void noteStartingFrame(uint32_t frame);
  void resyncToFrame(uint32_t frame);

  // Queues the refresh of the overlay texts on the GS thread.
  static void InformGSThread();

  // Nothing in the system opens a recording; tests and the test machine attach an existing file
  // with its start kind and mode. False with the reason when the file cannot be opened.
  bool attachForTesting(const std::string& path, uint32_t start_kind, bool record_mode, Error* error);

  uint32_t frameCounter() const { return m_frame_counter; }
  uint32_t runFrames() const { return m_run_frames; }
  uint32_t startingFrame() const { return m_starting_frame; }
  bool initialLoadDone() const { return m_initial_load_done; }
  bool rerecordPending() const { return m_rerecord_pending; }
  size_t pendingActionCount() const { return m_pending_actions.size(); }

private:
  InputRecordingControls m_controls;
  RecordingFile m_file;
  uint32_t m_start_kind = kStartFromPowerOn;
  bool m_initial_load_done = false;
  bool m_active = false;
  bool m_rerecord_pending = false;
  std::deque<std::function<void()>> m_pending_actions;
  uint32_t m_frame_counter = 0;
  uint32_t m_run_frames = 0;
  uint32_t m_starting_frame = 0;
};

extern InputRecording g_input_recording_state;

// The overlay's copy of the status, written only on the GS thread.
struct InputRecordingOverlayText
{
  bool record_mode = false;
  InlineSmallString<64> recording;
  InlineSmallString<64> frame;
  InlineSmallString<64> undo;
};
extern InputRecordingOverlayText g_input_recording_overlay_text;

// The save-state section "InputRecording": the machine's frame counter.
bool FreezeInputRecordingState(SaveStateBase& state);
