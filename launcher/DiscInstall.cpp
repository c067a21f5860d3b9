#include "launcher/DiscInstall.h"

#include "launcher/DiscImage.h"
#include "platform/posix/FileLock.h"
#include "platform/posix/FileWriting.h"
#include "platform/posix/FolderTree.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace launcher {
namespace {

// Progress is reported per chunk of up to 1 MiB; the data moves through one 64 KiB buffer, small
// enough to stay in the processor's cache between the read and the write.
constexpr std::uint32_t kChunkSectors = 512;
constexpr std::uint32_t kPieceSectors = 32;
constexpr std::size_t kBufferBytes = std::size_t(kPieceSectors) * kDiscSectorBytes;

struct AlignedDelete {
  void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t(32)); }
};

std::string couldNotWrite(const std::filesystem::path& out)
{
  return "Could not write " + out.string() + " (is there room on the drive?).";
}

}  // namespace

std::string extractDiscImage(const std::filesystem::path& imagePath, const std::filesystem::path& destination,
                             const InstallProgress& progress)
{
  DiscImage image;
  std::vector<DiscEntry> entries;
  std::string error;
  if (!image.open(imagePath, &error) || !image.listFiles(&entries, &error))
    return error;

  std::uint64_t total = 0;
  for (const DiscEntry& entry : entries)
    if (!entry.isDirectory)
      total += entry.size;
  if (total == 0)
    total = 1;

  std::unique_ptr<std::uint8_t[], AlignedDelete> buffer(new (std::align_val_t(32)) std::uint8_t[kBufferBytes]());
  std::uint64_t done = 0;
  const auto report = [&](std::uint64_t percent, const std::string& path) {
    return !progress || progress(static_cast<int>(percent), path);
  };

  // Below the game folder no link is followed: every folder and file is reached from the
  // folder's own descriptor, component by component.
  std::error_code ignored;
  std::filesystem::create_directories(destination, ignored);
  const posix::UniqueFd root = posix::openFolder(destination);
  posix::FileLock lock;
  if (root.valid() && lock.tryLock(root.get(), kSetUpLockName, posix::FileLock::Kind::Exclusive) ==
                          posix::FileLock::Result::Busy)
    return kSetUpBusyMessage;
  for (const DiscEntry& entry : entries) {
    if (!isSafeDiscPath(entry.path))
      return kUnsafeNameMessage;
    const std::filesystem::path out = destination / entry.path;
    const std::filesystem::path relative(entry.path);
    if (entry.isDirectory) {
      (void)posix::openFolderBelow(root.get(), relative, true);
      continue;
    }
    const posix::UniqueFd folder = posix::openFolderBelow(root.get(), relative.parent_path(), true);
    if (!folder.valid())
      return couldNotWrite(out);
    const std::string name = relative.filename().string();

    const posix::EntryStatus present = posix::entryStatusIn(folder.get(), name);
    if (present.kind == posix::EntryKind::RegularFile && present.size == entry.size) {
      done += entry.size;
      if (!report(done * 100 / total, entry.path))
        return "Cancelled.";
      continue;
    }
    // A link, a folder or a device at the name is never written over.
    if (present.kind != posix::EntryKind::Missing && present.kind != posix::EntryKind::RegularFile)
      return couldNotWrite(out);

    posix::ReplacementFile file;
    if (!file.begin(folder.get(), name, "." + name + ".partial"))
      return couldNotWrite(out);
    std::uint32_t copied = 0;
    std::uint32_t remaining = entry.size;
    while (remaining > 0) {
      const auto sectors =
          static_cast<std::uint32_t>(std::min<std::uint64_t>((std::uint64_t(remaining) + kDiscSectorBytes - 1) / kDiscSectorBytes, kChunkSectors));
      const std::uint32_t bytes = std::min(sectors * kDiscSectorBytes, remaining);
      for (std::uint32_t piece = 0; piece < sectors; piece += kPieceSectors) {
        const std::uint32_t count = std::min(kPieceSectors, sectors - piece);
        if (!image.readSectors(std::uint64_t(entry.extent) + copied + piece, count, buffer.get()))
          return "The disc image is damaged near " + entry.path + ".";
        if (!posix::writeFully(file.fd(), buffer.get(), std::min(count * kDiscSectorBytes, bytes - piece * kDiscSectorBytes)))
          return couldNotWrite(out);
      }
      copied += sectors;
      done += bytes;
      remaining -= bytes;
      if (!report(std::min<std::uint64_t>(done * 100 / total, 100), entry.path))
        return "Cancelled.";
    }
    if (!file.commit())
      return couldNotWrite(out);
  }
  if (progress)
    (void)progress(100, std::string());
  return {};
}

}  // namespace launcher
