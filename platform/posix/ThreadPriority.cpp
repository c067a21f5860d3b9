#include "platform/posix/ThreadPriority.h"

#include "platform/posix/ErrorText.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace posix {

bool raiseCurrentThreadPriority(std::string* error)
{
  // On Linux the nice value belongs to the thread when addressed by its thread id.
  const id_t thread = static_cast<id_t>(syscall(SYS_gettid));
  if (setpriority(PRIO_PROCESS, thread, -2) == 0)
    return true;
  if (error)
    *error = describeError(errno);
  return false;
}

}  // namespace posix
