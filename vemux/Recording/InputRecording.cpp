#include "vemux/Recording/InputRecording.h"

#include "common/Error.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/Recording/InputRecordingLog.h"
#include "vemux/State/SaveState.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>

#include <limits>

InputRecording g_input_recording_state;
InputRecordingOverlayText g_input_recording_overlay_text;

namespace {

std::string Translated(const char* text)
{
  return Host::LookupTranslationAsString("InputRecording", text);
}

} // namespace

InputRecording::~InputRecording()
{
  m_pending_actions.clear();
  m_controls.reset();
  m_file.close();
}

void InputRecording::stop()
{
  if (VMManager::CurrentVMState() == VMRunState::Paused)
    stopNow();
  else
    m_pending_actions.push_back([this] { stopNow(); });
}

void InputRecording::stopNow()
{
  if (!m_active)
    return;
  if (m_file.close())
  {
    m_active = false;
    InputRecordingLog::ConsoleAndScreen(Translated("Input recording stopped"), 15.0f);
    MTGS::PresentCurrentFrame();
  }
  else
  {
    InputRecordingLog::ConsoleAndScreen(Translated("Unable to stop input recording"), 15.0f);
  }
}

void InputRecording::processPads()
{
  for (uint32_t port = 0; port < 2; ++port)
  {
    const uint32_t slot = 0;
    PadSnapshot snapshot(port, slot);
    if (m_active && m_controls.inRecordMode())
    {
      recordPad(snapshot, port, slot);
    }
    else if (m_active && m_controls.inReplayMode())
    {
      if (std::optional<PadSnapshot> replayed = replayPad(port, slot))
        snapshot = *replayed;
    }
    snapshot.logToConsole();
  }
}

void InputRecording::recordPad(const PadSnapshot& snapshot, uint32_t port, uint32_t slot)
{
  if (!m_file.writePadFrame(m_frame_counter, snapshot))
    InputRecordingLog::Console(fmt::format("Failed to write input data at [{}:{}:{}]", m_frame_counter, port, slot));
}

std::optional<PadSnapshot> InputRecording::replayPad(uint32_t port, uint32_t slot)
{
  std::optional<PadSnapshot> snapshot = m_file.readPadFrame(m_frame_counter, port, slot);
  if (snapshot)
    snapshot->applyToPad();
  else
    InputRecordingLog::Console(fmt::format("Failed to read input data at [{}:{}:{}]", m_frame_counter, port, slot));
  return snapshot;
}

void InputRecording::runQueuedActions()
{
  while (!m_pending_actions.empty())
  {
    // Taken out first: an action may queue further ones, which run in this call too.
    std::function<void()> action = std::move(m_pending_actions.front());
    m_pending_actions.pop_front();
    action();
  }
}

void InputRecording::advanceFrame()
{
  if (!m_active)
    return;
  if (m_frame_counter == std::numeric_limits<uint32_t>::max())
  {
    InputRecordingLog::ConsoleAndScreen(
      Translated("Congratulations, you've been playing for far too long and thus have reached the limit of input "
                 "recording! Stopping recording now..."),
      20.0f);
    stop();
    return;
  }
  ++m_frame_counter;
  if (m_controls.inReplayMode())
  {
    InformGSThread();
    if (m_frame_counter == m_file.frameTotal())
    {
      VMManager::PauseOrResume(true);
      m_rerecord_pending = false;
    }
  }
  else
  {
    ++m_run_frames;
    m_file.storeFrameTotal(m_frame_counter);
    if (m_rerecord_pending)
    {
      m_file.countUndo();
      m_rerecord_pending = false;
    }
    InformGSThread();
  }
}

void InputRecording::checkReplayEnd()
{
  if (m_frame_counter >= m_file.frameTotal() && m_controls.inReplayMode())
    m_controls.setRecordMode(false);
}

void InputRecording::onMachineReset()
{
  if (m_initial_load_done)
    resyncToFrame(0);
  m_initial_load_done = true;
}

void InputRecording::onStateLoaded()
{
  if (m_start_kind == kStartFromSaveState && !m_initial_load_done)
  {
    noteStartingFrame(guestFrameCount);
    m_initial_load_done = true;
  }
  else
  {
    resyncToFrame(guestFrameCount);
    m_rerecord_pending = true;
  }
}

void InputRecording::noteStartingFrame(uint32_t frame)
{
  if (m_start_kind == kStartFromPowerOn)
    return;
  InputRecordingLog::Console(fmt::format("Internal Starting Frame: {}", frame));
  m_starting_frame = frame;
  InformGSThread();
}

void InputRecording::resyncToFrame(uint32_t frame)
{
  const uint32_t total = m_file.frameTotal();
  if (frame > m_starting_frame + total)
  {
    InputRecordingLog::Console("Warning, you've loaded VEMUX emulation to a point after the end of the original "
                               "recording. This should be avoided.");
    InputRecordingLog::Console("Save state's framecount has been ignored, using the max length of the recording "
                               "instead.");
    m_frame_counter = total;
    if (m_controls.inReplayMode())
      m_controls.setRecordMode(true);
    return;
  }
  if (frame < m_starting_frame)
  {
    InputRecordingLog::Console("Warning, you've loaded VEMUX emulation to a point before the start of the original "
                               "recording. This should be avoided.");
    InputRecordingLog::Console("Save state's framecount has been ignored, starting from the beginning in replay "
                               "mode.");
    m_frame_counter = 0;
    if (m_controls.inRecordMode())
      m_controls.setReplayMode(true);
    return;
  }
  if (frame == 0 && m_controls.inRecordMode())
    m_controls.setReplayMode(true);
  m_frame_counter = frame - m_starting_frame;
  --m_run_frames;
  // The recording now ends at the loaded point, in either mode.
  m_file.storeFrameTotal(m_frame_counter);
  InformGSThread();
}

void InputRecording::InformGSThread()
{
  const InputRecording& state = g_input_recording_state;
  std::string recording = fmt::format(fmt::runtime(Translated("Input Recording Active: {}")), state.m_file.path());
  std::string frame = fmt::format(fmt::runtime(Translated("Frame: {}/{} ({})")), state.m_frame_counter,
                                  state.m_file.frameTotal(), state.m_run_frames);
  std::string undo = fmt::format(fmt::runtime(Translated("Undo Count: {}")), state.m_file.undoTotal());
  MTGS::QueueGSThreadCall([recording = std::move(recording), frame = std::move(frame), undo = std::move(undo)] {
    InputRecordingOverlayText& text = g_input_recording_overlay_text;
    text.record_mode = g_input_recording_state.m_controls.inRecordMode();
    text.recording.assign_view(recording);
    text.frame.assign_view(frame);
    text.undo.assign_view(undo);
  });
}

bool InputRecording::attachForTesting(const std::string& path, uint32_t start_kind, bool record_mode, Error* error)
{
  if (!m_file.openExisting(path, error))
    return false;
  m_start_kind = start_kind;
  m_active = true;
  m_initial_load_done = false;
  m_rerecord_pending = false;
  m_frame_counter = 0;
  m_run_frames = 0;
  m_starting_frame = 0;
  m_controls.reset();
  if (record_mode)
    m_controls.setRecordMode(false);
  InformGSThread();
  return true;
}

bool FreezeInputRecordingState(SaveStateBase& state)
{
  if (!state.CheckSectionTag("InputRecording"))
    return false;
  state.TransferBytes(&guestFrameCount, sizeof(guestFrameCount));
  return !state.HasError();
}
