// A file opened without sharing: an exclusive lock on it is held for as long as it is open, so
// that an open of the same file elsewhere, in this process or another, is refused as busy while
// it is held.
#pragma once

#include "common/FileSystem.h"
#include "platform/posix/FileLock.h"

#include <cstdio>
#include <string>

namespace GameList {

class LockedFile
{
public:
  enum class Result
  {
    Opened,
    Busy,    // another holder has the file open
    Missing, // there is no such file and it was not to be made
    Failed,
  };

  // Takes the lock, making the file when it is missing and `create` is set, then opens it with
  // the stdio mode.
  Result Open(const std::string& path, const char* mode, bool create);
  bool IsOpen() const { return m_file != nullptr; }
  std::FILE* File() const { return m_file.get(); }
  // Closes the file (flushing it), then lets go of the lock. False when the flush failed.
  bool Close();
  // Removes the file while the lock is held, so nobody can have it open meanwhile, then lets go.
  // False when the lock could not be taken or the removal failed.
  static bool DeleteUnlessBusy(const std::string& path);

private:
  posix::FileLock m_lock;
  FileSystem::OwnedFile m_file;
};

} // namespace GameList
