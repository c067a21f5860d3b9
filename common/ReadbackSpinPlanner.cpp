#include "common/ReadbackSpinPlanner.h"

#include <cstdlib>
#include <limits>

namespace {

using Event = ReadbackSpinPlanner::Event;

uint32_t PreviousFrame(uint32_t frame)
{
  return frame == 0 ? ReadbackSpinPlanner::kFrameCount - 1 : frame - 1;
}

uint32_t NextFrame(uint32_t frame)
{
  return frame == ReadbackSpinPlanner::kFrameCount - 1 ? 0 : frame + 1;
}

bool IsSync(const Event& event)
{
  return event.size == ReadbackSpinPlanner::kSyncSize;
}

bool HasTimes(const Event& event)
{
  return event.begin != event.end;
}

const Event* FirstReadbackFrom(const std::vector<Event>& events, size_t start)
{
  for (size_t i = start; i < events.size(); i++)
  {
    if (!IsSync(events[i]))
      return &events[i];
  }
  return nullptr;
}

// Integer halves on both sides: 1000 is within a factor of two of 500 to 2001, not of 499 or 2002.
bool WithinFactorOfTwo(uint64_t a, uint64_t b)
{
  return a / 2 <= b && b / 2 <= a;
}

// A zero measured duration makes the rate infinite or not a number; such products, and any
// product beyond 32 bits, are clamped instead of converted out of range.
uint32_t SpinAmountFor(double rate, int32_t gap)
{
  const double amount = rate * gap;
  if (!(amount >= 1.0))
    return 0;
  if (amount >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
    return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(amount);
}

size_t CountSyncs(const std::vector<Event>& events)
{
  size_t count = 0;
  for (const Event& event : events)
    count += IsSync(event);
  return count;
}

} // namespace

const Event* ReadbackSpinPlanner::NextEventAfterPosition(uint32_t frame) const
{
  if (const Event* event = FirstReadbackFrom(m_frames[frame], size_t{m_reference_position} + 1))
    return event;
  return FirstReadbackFrom(m_frames[NextFrame(frame)], 0);
}

ReadbackSpinPlanner::Prediction ReadbackSpinPlanner::BeginEvent(uint64_t size)
{
  std::vector<Event>& current = m_frames[m_current_frame];
  Prediction result{(m_current_frame << 28) | static_cast<uint32_t>(current.size()), 0};
  current.push_back(Event{static_cast<int64_t>(size), 0, 0});

  const uint32_t p = m_reference_position;
  const std::vector<Event>& reference = m_frames[m_reference_frame];
  if (m_reference_frame != m_current_frame && p < reference.size() && !IsSync(reference[p]))
  {
    const Event* matched = &reference[p];
    const Event* follower = NextEventAfterPosition(m_reference_frame);

    // A reference that is the frame just finished may not have its times yet; the frame before
    // it had the same shape often enough to stand in.
    const bool reference_is_previous = m_reference_frame == PreviousFrame(m_current_frame);
    if (reference_is_previous && (!follower || !HasTimes(*matched) || !HasTimes(*follower)))
    {
      const uint32_t fallback_frame = PreviousFrame(m_reference_frame);
      const std::vector<Event>& fallback = m_frames[fallback_frame];
      if (p < fallback.size() && !IsSync(fallback[p]))
      {
        matched = &fallback[p];
        follower = NextEventAfterPosition(fallback_frame);
      }
    }

    if (follower && HasTimes(*matched) && HasTimes(*follower) && m_spin_rate != 0 &&
        WithinFactorOfTwo(size, static_cast<uint64_t>(matched->size)))
    {
      // The matched readback's duration is widened by an eighth before measuring the gap.
      const int32_t duration = static_cast<int32_t>(matched->end - matched->begin);
      const int32_t gap = static_cast<int32_t>(
        follower->begin - (matched->end + static_cast<uint32_t>(duration >> 3)));
      if (gap > 0)
        result.spin_amount = SpinAmountFor(m_spin_rate, gap);
    }
    m_reference_position = p + 1;
  }

  if (m_spin_rate == 0)
    result.spin_amount = kUnmeasuredSpinAmount;
  return result;
}

void ReadbackSpinPlanner::MarkSync()
{
  m_frames[m_current_frame].push_back(Event{kSyncSize, 0, 0});
  const std::vector<Event>& reference = m_frames[m_reference_frame];
  while (m_reference_position < reference.size())
  {
    const bool passed_sync = IsSync(reference[m_reference_position]);
    m_reference_position++;
    if (passed_sync)
      break;
  }
}

void ReadbackSpinPlanner::RecordEventTimes(uint32_t event_id, uint32_t begin, uint32_t end)
{
  if (event_id > kLastValidEventId)
    return;
  std::vector<Event>& frame = m_frames[event_id >> 28];
  const uint32_t position = event_id & 0x0FFFFFFF;
  if (position < frame.size())
  {
    frame[position].begin = begin;
    frame[position].end = end;
  }
}

void ReadbackSpinPlanner::UpdateSpinRate(uint32_t spin_work, uint32_t begin, uint32_t end)
{
  m_time_average = m_time_average * 0.9375 + static_cast<uint32_t>(end - begin);
  m_work_average = m_work_average * 0.9375 + spin_work;
  m_spin_rate = m_work_average / m_time_average;
}

int32_t ReadbackSpinPlanner::Score(uint32_t frame, uint32_t other) const
{
  const std::vector<Event>& k = m_frames[frame];
  const std::vector<Event>& x = m_frames[other];
  int32_t score = 16 - std::abs(static_cast<int32_t>(k.size()) - static_cast<int32_t>(x.size()));
  if (CountSyncs(k) == CountSyncs(x))
    score += 0x10000;

  size_t i = 0, j = 0;
  while (i < k.size() && j < x.size())
  {
    const bool k_sync = IsSync(k[i]);
    const bool x_sync = IsSync(x[j]);
    if (!k_sync && !x_sync)
    {
      if (k[i].size == x[j].size)
        score += 0x100;
      else if (WithinFactorOfTwo(static_cast<uint64_t>(k[i].size), static_cast<uint64_t>(x[j].size)))
        score += 0x10;
      i++, j++;
    }
    else if (!k_sync)
    {
      i++;
    }
    else if (!x_sync)
    {
      j++;
    }
    else
    {
      score += 0x1000;
      i++, j++;
    }
  }
  if (i == k.size() && j == x.size())
    score += 0x1000;
  return score;
}

void ReadbackSpinPlanner::EndFrame()
{
  const uint32_t finished = m_current_frame;
  const uint32_t previous = PreviousFrame(finished);
  const uint32_t before_previous = PreviousFrame(previous);

  // Frames that repeat one another predict from the frame just finished; frames alternating in
  // two kinds predict from the one before it. A tie goes to the frame just finished.
  m_reference_frame =
    Score(finished, before_previous) <= Score(finished, previous) ? finished : previous;
  m_reference_position = 0;
  m_current_frame = NextFrame(finished);
  m_frames[m_current_frame].clear();
}
