// The record/replay mode of input recording. A switch asked for while the machine is not paused
// waits for the next frame's turn; at most one switch waits, the latest asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class InputRecordingControls
{
public:
  static constexpr uint32_t kRecordMode = 0;
  static constexpr uint32_t kReplayMode = 1;

  void setRecordMode(bool wait);
  void setReplayMode(bool wait);
  // Replay mode to record mode and back, each waiting for the machine's next frame.
  void toggleMode();
  bool inRecordMode() const { return m_mode.load(std::memory_order_relaxed) == kRecordMode; }
  bool inReplayMode() const { return m_mode.load(std::memory_order_relaxed) == kReplayMode; }

  // Runs the waiting switch (and any it queues); presents the frame when one ran.
  void runQueuedActions();
  bool hasPendingModeChange() const { return static_cast<bool>(m_pending); }
  // Drops a waiting switch and goes back to replay mode.
  void reset();

private:
  void setMode(uint32_t mode, const char* text, bool wait);

  // Read by the GS thread's overlay update without a lock.
  std::atomic<uint32_t> m_mode{kReplayMode};
  std::function<void()> m_pending;
};
