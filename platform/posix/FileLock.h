#pragma once

#include "platform/posix/UniqueFd.h"

#include <string>

namespace posix {

// An advisory lock on a file in an open folder, held until the owner lets go or goes away. Any
// number of shared holders, or one exclusive holder, at a time; holders in other processes and
// other holders in this one count alike.
class FileLock {
public:
  enum class Kind { Shared, Exclusive };
  enum class Result { Taken, Busy, Unavailable };

  // Takes the lock without waiting. The file is made when missing and never opened through a
  // link. Busy: another holder's lock conflicts; Unavailable: the file cannot be opened.
  Result tryLock(int folder, const std::string& name, Kind kind);
  void unlock() { fd_.reset(); }

private:
  UniqueFd fd_;
};

}  // namespace posix
