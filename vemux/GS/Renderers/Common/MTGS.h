#pragma once

#include <functional>

namespace MTGS {

void QueueGSThreadCall(std::function<void()> call);
void RunQueuedGSThreadCalls();

} // namespace MTGS
