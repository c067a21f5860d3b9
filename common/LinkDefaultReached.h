// A link default that does nothing here, or answers a constant, calls LinkDefaultReached with its
// name, so that a test can record which of them a machine reaches and fail on one without a
// reason. Without a recorder the call costs one atomic load.
#pragma once

#include <atomic>

using LinkDefaultRecorder = void (*)(const char* name);

namespace LinkDefaults::Internal {

inline std::atomic<LinkDefaultRecorder> recorder{nullptr};

} // namespace LinkDefaults::Internal

// Null stops the recording. The recorder may be called from any thread.
inline void SetLinkDefaultRecorder(LinkDefaultRecorder recorder)
{
  LinkDefaults::Internal::recorder.store(recorder, std::memory_order_release);
}

inline void LinkDefaultReached(const char* name)
{
  if (const LinkDefaultRecorder recorder = LinkDefaults::Internal::recorder.load(std::memory_order_acquire))
    recorder(name);
}
