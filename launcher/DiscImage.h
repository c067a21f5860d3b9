#pragma once

#include "platform/posix/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// One file or directory of a disc, in walk order (a directory before its contents).
struct DiscEntry {
  std::string path;  // names joined by "/", version suffix and one trailing dot removed
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
  bool isDirectory = false;
};

inline constexpr std::uint32_t kDiscSectorBytes = 2048;

// The launcher's reader of an ISO 9660 disc image in the plain 2048-byte layout or either raw
// 2352-byte layout. It knows the primary volume descriptor, directory records and plain file
// extents, nothing more, and never writes to the image. One thread at a time.
class DiscImage {
public:
  // Opens the image and settles its sector layout; on failure the error holds the player's text.
  bool open(const std::filesystem::path& path, std::string* error);
  // Disc sector n into a 2048-byte buffer; true only when all of it was read.
  bool readSector(std::uint32_t sector, std::uint8_t* buffer);
  // count consecutive disc sectors into count * 2048 bytes; true only when all were read.
  bool readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* buffer);
  // The whole tree in walk order. Names that could leave the folder they are installed into or
  // that the launcher keeps itself, directory tables that overlap or loop, and files adding up to
  // more data than the image holds refuse the listing.
  bool listFiles(std::vector<DiscEntry>* entries, std::string* error);

  std::uint32_t sectorSize() const { return sectorSize_; }
  std::uint32_t dataOffset() const { return dataOffset_; }
  std::uint64_t fileSize() const { return fileSize_; }
  // The disc data bytes the image file holds, in whatever sector layout.
  std::uint64_t dataCapacity() const;

private:
  std::uint64_t sectorPosition(std::uint64_t sector) const
  {
    return sector * sectorSize_ + dataOffset_;
  }

  posix::UniqueFd fd_;
  std::uint32_t sectorSize_ = kDiscSectorBytes;
  std::uint32_t dataOffset_ = 0;
  std::uint64_t fileSize_ = 0;
  std::vector<std::uint8_t> raw_;  // raw sectors of the 2352-byte layouts, before the data is picked out
};

// A name that is safe as one component of a path below the install folder and in the texts that
// report it: not empty, not "." or "..", and free of "/", "\", "|" and control bytes.
bool isSafeName(std::string_view name);
// Every "/"-separated part of a disc path is a safe name, so the path joined to a folder stays
// inside it.
bool isSafeDiscPath(std::string_view path);
// The lock file that keeps one launcher at a time setting a game folder up.
inline constexpr char kSetUpLockName[] = ".launcher.lock";
// The names the launcher itself keeps at the top of the game folder; a disc that brings one of
// them is refused, so its files never replace the player's settings or the launcher's own files.
inline constexpr std::string_view kLauncherOwnNames[] = {"settings.ini", "captures", "manual", kSetUpLockName};
bool isLauncherOwnName(std::string_view name);
inline constexpr char kUnsafeNameMessage[] = "The disc image's file table holds a name that is not allowed.";

// The first min(size, limit) bytes of a file; a failed read ends it quietly.
std::string readFileHead(DiscImage& image, const DiscEntry& entry, std::uint32_t limit);

}  // namespace launcher
