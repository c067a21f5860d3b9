#include "RecordingFixture.h"

#include "common/TraceChannels.h"
#include "tests/common/LogRecorder.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/ImGuiOverlays.h"
#include "vemux/Input/HotkeyEntry.h"
#include "vemux/Input/PadBase.h"
#include "vemux/Recording/InputRecording.h"
#include "vemux/Recording/InputRecordingHotkeys.h"
#include "vemux/State/SaveState.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMManagerOverlayLinks.h"

#include <filesystem>

namespace {

InputRecording& Rec()
{
  return g_input_recording_state;
}

class InputRecordingController : public RecordingFixture
{
protected:
  InputRecordingController()
  {
    Pad::ResetPads();
    // No GS runs here: redisplaying the paused frame is left out, the overlay's calls run.
    MTGS::SetPresentWhileIdle(true);
    g_emulator_config.EnableRecordingTools = true;
    g_ConsoleChannels.input_recording.enabled = true;
    VMManager::Internal::StoreVMState(VMRunState::Paused);
  }
  ~InputRecordingController() override
  {
    VMManager::Internal::StoreVMState(VMRunState::Paused);
    Rec().stopNow();
    Rec().runQueuedActions();
    Rec().controls().reset();
    g_ConsoleChannels.input_recording.enabled = false;
    VMManager::Internal::StoreVMState(VMRunState::None);
    MTGS::RunQueuedGSThreadCalls();
    MTGS::SetPresentWhileIdle(false);
    Pad::ResetPads();
    guestFrameCount = 0;
  }

  void Attach(const std::string& script, uint32_t start_kind, bool record)
  {
    ASSERT_TRUE(Rec().attachForTesting(Make("rec.rec", script), start_kind, record, nullptr));
  }

  // The VM manager's per-frame call.
  static void Frame() { VMManager::Internal::PollInputAndRecording(); }
};

bool Contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

TEST_F(InputRecordingController, LoadedStatesOutsideTheRecordingAreClamped)
{
  struct Case
  {
    bool record;
    uint32_t frame;
    uint32_t counter;
    uint32_t total;
    bool record_after;
    const char* warning;
  };
  const char* const after = "[REC]: Warning, you've loaded VEMUX emulation to a point after the end";
  const char* const before = "[REC]: Warning, you've loaded VEMUX emulation to a point before the start";
  const Case cases[] = {
    {false, 50, 30, 30, true, after},
    {true, 50, 30, 30, true, after},
    {false, 5, 0, 30, false, before},
    {true, 5, 0, 30, false, before},
    // Inside: the recording now ends at the loaded point.
    {false, 25, 15, 15, false, nullptr},
    {true, 40, 30, 30, true, nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.record << " " << c.frame);
    Attach("frames 30\n", InputRecording::kStartFromSaveState, c.record);
    guestFrameCount = 10;
    Rec().onStateLoaded();
    EXPECT_EQ(Rec().startingFrame(), 10u);
    EXPECT_TRUE(Rec().initialLoadDone());

    LogRecorder log;
    guestFrameCount = c.frame;
    Rec().onStateLoaded();
    EXPECT_EQ(Rec().frameCounter(), c.counter);
    EXPECT_EQ(Rec().file().frameTotal(), c.total);
    EXPECT_EQ(Rec().controls().inRecordMode(), c.record_after);
    EXPECT_TRUE(Rec().rerecordPending());
    if (c.warning)
      EXPECT_TRUE(Contains(log.Text(), c.warning)) << log.Text();
    else
      EXPECT_FALSE(Contains(log.Text(), "Warning")) << log.Text();
    Rec().stopNow();
  }
}

TEST_F(InputRecordingController, TheFirstResetOnlyMarksTheInitialLoad)
{
  Attach("frames 5\n", InputRecording::kStartFromPowerOn, true);
  VMManager::Internal::StoreVMState(VMRunState::Running);
  Frame();
  Frame();
  EXPECT_EQ(Rec().frameCounter(), 2u);
  Rec().onMachineReset();
  EXPECT_TRUE(Rec().initialLoadDone());
  EXPECT_EQ(Rec().frameCounter(), 2u);
  EXPECT_EQ(Rec().file().frameTotal(), 2u);

  // A later reset goes back to frame 0 and asks for replay mode, waiting while the machine runs.
  Rec().onMachineReset();
  EXPECT_EQ(Rec().frameCounter(), 0u);
  EXPECT_EQ(Rec().file().frameTotal(), 0u);
  EXPECT_TRUE(Rec().controls().inRecordMode());
  EXPECT_TRUE(Rec().controls().hasPendingModeChange());
  Rec().controls().runQueuedActions();
  EXPECT_TRUE(Rec().controls().inReplayMode());
}

TEST_F(InputRecordingController, AFinishedReplayPausesAndRecordsOnFromItsLastFrame)
{
  const std::string path = Make("hundred.rec", "frames 100\nframe 0-99 port 0 buttons=Cross:200\n");
  ASSERT_TRUE(Rec().attachForTesting(path, InputRecording::kStartFromPowerOn, false, nullptr));
  VMManager::Internal::StoreVMState(VMRunState::Running);
  for (int i = 0; i < 99; ++i)
    Frame();
  EXPECT_EQ(Rec().frameCounter(), 99u);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Running);
  EXPECT_TRUE(Rec().controls().inReplayMode());
  EXPECT_EQ(Pad::PadAt(0)->RawInputValue(static_cast<uint32_t>(PadInput::Cross)), 200);

  Pad::ResetPads();
  Frame();
  EXPECT_EQ(Rec().frameCounter(), 100u);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  EXPECT_TRUE(Rec().controls().inRecordMode());
  Rec().stopNow();
  // Frame 100 was recorded from the pads at rest.
  EXPECT_EQ(std::filesystem::file_size(path), 570u + 36u * 101u);
  EXPECT_TRUE(Contains(Print(path, "99-100"), "frame 100 port 0\n"));
  EXPECT_TRUE(Contains(Print(path, "99-100"), "frame 99 port 0 buttons=Cross pressures=Cross:200\n"));
}

TEST_F(InputRecordingController, EachLoadCountsOneUndoAtTheNextRecordedFrame)
{
  Attach("frames 10\nundo 3\n", InputRecording::kStartFromPowerOn, true);
  VMManager::Internal::StoreVMState(VMRunState::Running);
  for (int load = 1; load <= 2; ++load)
  {
    guestFrameCount = 4;
    Rec().onStateLoaded();
    Frame();
    Frame();
    EXPECT_EQ(Rec().file().undoTotal(), 3u + load);
  }
  EXPECT_EQ(Rec().frameCounter(), 6u);
}

TEST_F(InputRecordingController, AFailedReadKeepsTheLivePadState)
{
  Attach("frames 2\ntotal 5\n", InputRecording::kStartFromPowerOn, false);
  VMManager::Internal::StoreVMState(VMRunState::Running);
  Frame();
  Pad::PadAt(1)->SetRawPressureButton(static_cast<uint32_t>(PadInput::Circle), {66, true});
  LogRecorder log;
  Frame();
  EXPECT_EQ(Rec().frameCounter(), 2u);
  EXPECT_TRUE(Contains(log.Text(), "[REC]: Failed to read input data at [2:0:0]")) << log.Text();
  EXPECT_TRUE(Contains(log.Text(), "[REC]: Failed to read input data at [2:1:0]")) << log.Text();
  EXPECT_EQ(Pad::PadAt(1)->RawInputValue(static_cast<uint32_t>(PadInput::Circle)), 66);
}

TEST_F(InputRecordingController, ModeSwitchesWaitWhileRunningAndOnlyTheLatestWaits)
{
  Rec().controls().toggleMode();
  EXPECT_TRUE(Rec().controls().inRecordMode());
  VMManager::Internal::StoreVMState(VMRunState::Running);
  // Running with no recording: the toggles wait, one switch at most.
  for (int i = 0; i < 1000; ++i)
    g_input_recording_hotkeys[0].handler(0);
  EXPECT_TRUE(Rec().controls().inRecordMode());
  EXPECT_TRUE(Rec().controls().hasPendingModeChange());
  Rec().controls().runQueuedActions();
  EXPECT_FALSE(Rec().controls().hasPendingModeChange());
  EXPECT_TRUE(Rec().controls().inReplayMode());
  // The key's press does nothing; only its release toggles.
  g_input_recording_hotkeys[0].handler(1);
  EXPECT_FALSE(Rec().controls().hasPendingModeChange());
}

TEST_F(InputRecordingController, StopsWaitForTheNextFrameWhileRunning)
{
  Attach("frames 3\n", InputRecording::kStartFromPowerOn, false);
  VMManager::Internal::StoreVMState(VMRunState::Running);
  Rec().stop();
  EXPECT_TRUE(Rec().RecordingActive());
  EXPECT_EQ(Rec().pendingActionCount(), 1u);
  LogRecorder log;
  Frame();
  EXPECT_FALSE(Rec().RecordingActive());
  EXPECT_TRUE(Contains(log.Text(), "[REC]: Input recording stopped")) << log.Text();
}

TEST_F(InputRecordingController, TheOverlayTextsFollowTheRecording)
{
  Attach("frames 7\nundo 2\n", InputRecording::kStartFromPowerOn, true);
  VMManager::Internal::StoreVMState(VMRunState::Running);
  Frame();
  MTGS::RunQueuedGSThreadCalls();
  const InputRecordingOverlayText& text = g_input_recording_overlay_text;
  EXPECT_TRUE(text.record_mode);
  EXPECT_EQ(text.recording.as_view(), "Input Recording Active: " + Rec().file().path());
  EXPECT_EQ(text.frame.as_view(), "Frame: 1/1 (1)");
  EXPECT_EQ(text.undo.as_view(), "Undo Count: 2");

  // The machine's overlay links hand them to the overlay while the recording is active.
  VMManager::Internal::InstallOverlayLinks();
  bool recording = false;
  std::string texts[3];
  ASSERT_TRUE(ImGuiOverlays::Links().InputRecordingStatus(&recording, texts));
  EXPECT_TRUE(recording);
  EXPECT_EQ(texts[1], "Frame: 1/1 (1)");
  EXPECT_EQ(texts[2], "Undo Count: 2");
  Rec().stopNow();
  EXPECT_FALSE(ImGuiOverlays::Links().InputRecordingStatus(&recording, texts));
  ImGuiOverlays::SetLinks(nullptr);
}

TEST_F(InputRecordingController, TheSaveStateSectionCarriesTheFrameCount)
{
  std::vector<uint8_t> data;
  guestFrameCount = 0x12345678;
  memSavingState saving(data);
  ASSERT_TRUE(FreezeInputRecordingState(saving));
  ASSERT_EQ(data.size(), 36u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data())), "InputRecording");

  guestFrameCount = 0;
  memLoadingState loading(data);
  ASSERT_TRUE(FreezeInputRecordingState(loading));
  EXPECT_EQ(guestFrameCount, 0x12345678u);

  data[0] = 'X';
  memLoadingState wrong(data);
  EXPECT_FALSE(FreezeInputRecordingState(wrong));
  std::vector<uint8_t> short_data(data.begin(), data.begin() + 34);
  std::memcpy(short_data.data(), "InputRecording", 14);
  memLoadingState cut(short_data);
  EXPECT_FALSE(FreezeInputRecordingState(cut));
}

} // namespace
