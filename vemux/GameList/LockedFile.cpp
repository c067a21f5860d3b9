#include "vemux/GameList/LockedFile.h"

#include "common/Path.h"
#include "platform/posix/FolderTree.h"

namespace {

posix::FileLock::Result LockIn(posix::FileLock& lock, const std::string& path)
{
  const posix::UniqueFd folder = posix::openFolder(std::string(Path::DirectoryPart(path)));
  if (!folder.valid())
    return posix::FileLock::Result::Unavailable;
  return lock.tryLock(folder.get(), std::string(Path::FileNamePart(path)), posix::FileLock::Kind::Exclusive);
}

} // namespace

GameList::LockedFile::Result GameList::LockedFile::Open(const std::string& path, const char* mode, bool create)
{
  Close();
  if (!create && !FileSystem::IsRegularFile(path.c_str()))
    return Result::Missing;
  switch (LockIn(m_lock, path))
  {
    case posix::FileLock::Result::Taken:
      break;
    case posix::FileLock::Result::Busy:
      return Result::Busy;
    case posix::FileLock::Result::Unavailable:
      return Result::Failed;
  }
  m_file = FileSystem::OpenOwnedStdioFile(path.c_str(), mode, nullptr);
  if (!m_file)
  {
    m_lock.unlock();
    return Result::Failed;
  }
  return Result::Opened;
}

bool GameList::LockedFile::Close()
{
  bool flushed = true;
  if (m_file)
    flushed = std::fclose(m_file.release()) == 0;
  m_lock.unlock();
  return flushed;
}

bool GameList::LockedFile::DeleteUnlessBusy(const std::string& path)
{
  posix::FileLock lock;
  if (LockIn(lock, path) != posix::FileLock::Result::Taken)
    return false;
  return FileSystem::DeleteFileAt(path.c_str(), nullptr);
}
