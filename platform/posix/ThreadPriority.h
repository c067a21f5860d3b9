#pragma once

#include <string>

namespace posix {

// Raises the calling thread two steps above normal scheduling priority (nice -2). Unprivileged
// processes may not; then false with the reason.
bool raiseCurrentThreadPriority(std::string* error);

}  // namespace posix
