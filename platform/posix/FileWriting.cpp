#include "platform/posix/FileWriting.h"

#include "platform/posix/FolderTree.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

bool writeFully(int fd, const void* data, std::size_t size)
{
  const auto* in = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, in, size);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    in += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool writeToStandardOutput(std::string_view text)
{
  return writeFully(STDOUT_FILENO, text.data(), text.size());
}

bool writeToStandardError(std::string_view text)
{
  return writeFully(STDERR_FILENO, text.data(), text.size());
}

void ignoreBrokenPipes()
{
  ::signal(SIGPIPE, SIG_IGN);
}

bool makeRunnable(const std::filesystem::path& path)
{
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  const mode_t readable = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  return ::fchmod(file.get(), (st.st_mode & 07777) | readable >> 2) == 0;
}

ReplacementFile::~ReplacementFile()
{
  discard();
}

bool ReplacementFile::begin(int folder, std::string name, std::string temporaryName)
{
  discard();
  folder_ = UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!folder_.valid())
    return false;
  file_ = createFileIn(folder_.get(), temporaryName);
  if (!file_.valid()) {
    folder_.reset();
    return false;
  }
  name_ = std::move(name);
  temporary_ = std::move(temporaryName);
  return true;
}

bool ReplacementFile::commit()
{
  if (!file_.valid())
    return false;
  bool ok = ::fsync(file_.get()) == 0;
  ok = file_.close() && ok;
  ok = ok && ::renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) == 0;
  if (!ok) {
    discard();
    return false;
  }
  folder_.reset();
  return true;
}

void ReplacementFile::discard()
{
  if (!folder_.valid())
    return;
  file_.reset();
  (void)removeFileIn(folder_.get(), temporary_);
  folder_.reset();
}

bool replaceFile(const std::filesystem::path& path, std::string_view data)
{
  const UniqueFd folder = openFolder(path.parent_path());
  ReplacementFile file;
  const std::string name = path.filename().string();
  if (!folder.valid() || !file.begin(folder.get(), name, name + ".tmp-" + std::to_string(::getpid())))
    return false;
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && ::fchmod(file.fd(), old.st_mode & 07777) != 0)
    return false;
  return writeFully(file.fd(), data.data(), data.size()) && file.commit();
}

}  // namespace posix
