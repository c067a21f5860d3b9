#pragma once

#include <cstdint>
#include <vector>

// Predicts how much spin work to submit with a GPU readback, from what happened at the matching
// point of an earlier frame. It keeps the readback events of the last three frames in a ring,
// picks at every frame end the earlier frame the next one will most likely repeat, and learns
// the spin rate (spin work per unit of GPU time) from measured spins. It only computes numbers;
// one thread (the one that submits GPU work) calls every operation.
class ReadbackSpinPlanner
{
public:
  struct Event
  {
    int64_t size; // kSyncSize marks a sync point instead of a readback
    uint32_t begin; // GPU times, 0 until recorded
    uint32_t end;
  };
  static_assert(sizeof(Event) == 16);

  struct Prediction
  {
    uint32_t event_id;
    uint32_t spin_amount;
  };

  static constexpr int64_t kSyncSize = -1;
  static constexpr uint32_t kFrameCount = 3;
  // Identifiers are (frame << 28) | position; anything above this names no frame.
  static constexpr uint32_t kLastValidEventId = 0x2FFFFFFF;
  // What every prediction gives until a spin has been measured.
  static constexpr uint32_t kUnmeasuredSpinAmount = 128;

  // Records a readback in the current frame and predicts its spin.
  Prediction BeginEvent(uint64_t size);
  // Records a sync point and moves the reference position just past the reference frame's next
  // sync point.
  void MarkSync();
  void RecordEventTimes(uint32_t event_id, uint32_t begin, uint32_t end);
  void UpdateSpinRate(uint32_t spin_work, uint32_t begin, uint32_t end);
  // Chooses the reference frame for the next frame and starts it.
  void EndFrame();
  // The first readback after the reference position in the given frame, else the first readback
  // of the frame after it, else null.
  const Event* NextEventAfterPosition(uint32_t frame) const;

  double SpinRate() const { return m_spin_rate; }
  uint32_t CurrentFrame() const { return m_current_frame; }
  uint32_t ReferenceFrame() const { return m_reference_frame; }
  uint32_t ReferencePosition() const { return m_reference_position; }
  const std::vector<Event>& Frame(uint32_t frame) const { return m_frames[frame]; }

private:
  int32_t Score(uint32_t frame, uint32_t other) const;

  double m_spin_rate = 0;
  double m_time_average = 0;
  double m_work_average = 0;
  std::vector<Event> m_frames[kFrameCount];
  uint32_t m_current_frame = 0;
  uint32_t m_reference_frame = 0;
  uint32_t m_reference_position = 0;
};
