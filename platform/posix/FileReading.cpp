#include "platform/posix/FileReading.h"

#include "common/Linux/ReadableFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

UniqueFd openForReading(const std::filesystem::path& path, std::uint64_t* size, Readable readable)
{
  struct stat st {};
  int openError = 0;
  UniqueFd fd(FileSystem::OpenReadableDescriptor(path.c_str(), readable == Readable::FilesAndBlockDevices, &st,
                                                 &openError));
  if (!fd.valid())
    return {};
  if (size) {
    // A block device reports no size of its own; its end is where its data ends.
    const off_t end = S_ISBLK(st.st_mode) ? ::lseek(fd.get(), 0, SEEK_END) : st.st_size;
    if (end < 0)
      return {};
    *size = static_cast<std::uint64_t>(end);
  }
  return fd;
}

UniqueFd openDevice(const std::filesystem::path& path)
{
  UniqueFd device(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!device.valid())
    device = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return device;
}

bool readFullyAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    out += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

std::size_t readSome(int fd, void* buffer, std::size_t size)
{
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got < 0 && errno == EINTR)
      continue;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

bool readWholeFile(const std::filesystem::path& path, std::string* data)
{
  UniqueFd fd = openForReading(path);
  if (!fd.valid())
    return false;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    data->append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace posix
