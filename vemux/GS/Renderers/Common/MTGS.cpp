#include "vemux/GS/Renderers/Common/MTGS.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex s_call_mutex;
std::vector<std::function<void()>> s_calls;

} // namespace

void MTGS::QueueGSThreadCall(std::function<void()> call)
{
  const std::lock_guard lock(s_call_mutex);
  s_calls.push_back(std::move(call));
}

void MTGS::RunQueuedGSThreadCalls()
{
  // Taken out of the queue first, so a call may queue further calls; those run next time.
  std::vector<std::function<void()>> calls;
  {
    const std::lock_guard lock(s_call_mutex);
    calls.swap(s_calls);
  }
  for (std::function<void()>& call : calls)
    call();
}
