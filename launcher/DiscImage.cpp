#include "launcher/DiscImage.h"

#include "platform/posix/FileReading.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace launcher {
namespace {

struct SectorLayout {
  std::uint32_t sectorSize;
  std::uint32_t dataOffset;
};
// Plain user data; raw mode 1 (sync and header first); raw mode 2 form 1 (plus a subheader).
constexpr SectorLayout kLayouts[] = {{2048, 0}, {2352, 16}, {2352, 24}};

constexpr std::uint32_t kDescriptorSector = 16;
constexpr int kMaxDepth = 16;
// No real disc has a directory table near this size; a larger one is a damaged or crafted image.
constexpr std::uint32_t kMaxDirectoryBytes = 16u << 20;

constexpr char kCutShort[] = "The disc image is cut short.";
constexpr char kTableUnreadable[] = "The disc image's file table could not be read.";

std::uint32_t readLe32(const std::uint8_t* p)
{
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

bool isPrimaryDescriptor(const std::uint8_t* sector)
{
  return sector[0] == 1 && std::memcmp(sector + 1, "CD001", 5) == 0;
}

// One listing: the entries, the failure text, and the sector ranges of the directory tables
// already read, so no table is read twice however the records point at each other.
struct DirectoryWalk {
  DiscImage& image;
  std::vector<DiscEntry>* entries;
  const char* failure = kTableUnreadable;
  std::map<std::uint32_t, std::uint64_t> tables;  // first sector -> one past the last

  bool claim(std::uint32_t first, std::uint32_t count)
  {
    const std::uint64_t end = std::uint64_t(first) + count;
    auto next = tables.lower_bound(first);
    if (next != tables.end() && next->first < end)
      return false;
    if (next != tables.begin() && std::prev(next)->second > first)
      return false;
    if (count > 0)
      tables.emplace(first, end);
    return true;
  }
};

std::string entryName(const std::uint8_t* identifier, std::uint8_t length)
{
  std::string name(reinterpret_cast<const char*>(identifier), length);
  const std::size_t version = name.find(';');
  if (version != std::string::npos)
    name.resize(version);
  if (!name.empty() && name.back() == '.')
    name.pop_back();
  return name;
}

bool walkDirectory(DirectoryWalk& walk, std::uint32_t extent, std::uint32_t length, const std::string& prefix, int depth)
{
  if (depth > kMaxDepth)
    return true;
  const std::uint64_t sectors = (std::uint64_t(length) + kDiscSectorBytes - 1) / kDiscSectorBytes;
  if (length > kMaxDirectoryBytes || sectors * kDiscSectorBytes > walk.image.fileSize())
    return false;
  if (!walk.claim(extent, static_cast<std::uint32_t>(sectors)))
    return false;

  std::vector<std::uint8_t> table(sectors * kDiscSectorBytes);
  if (!walk.image.readSectors(extent, static_cast<std::uint32_t>(sectors), table.data()))
    return false;

  // The records are taken out first, so the table is freed before the subdirectories are read.
  std::vector<DiscEntry> here;
  std::uint32_t pos = 0;
  while (pos < length) {
    const std::uint8_t recordLength = table[pos];
    if (recordLength == 0) {
      pos = (pos / kDiscSectorBytes + 1) * kDiscSectorBytes;
      continue;
    }
    const std::uint8_t* record = table.data() + pos;
    pos += recordLength;
    if (pos > table.size() || recordLength < 34)
      break;
    const std::uint8_t idLength = record[32];
    if ((idLength == 1 && record[33] <= 1) || 33u + idLength > recordLength)
      continue;
    const std::string name = entryName(record + 33, idLength);
    if (!isSafeName(name) || (depth == 0 && isLauncherOwnName(name))) {
      walk.failure = kUnsafeNameMessage;
      return false;
    }
    here.push_back({prefix.empty() ? name : prefix + "/" + name, readLe32(record + 2), readLe32(record + 10),
                    (record[25] & 2) != 0});
  }
  table = {};

  for (const DiscEntry& entry : here) {
    walk.entries->push_back(entry);
    if (entry.isDirectory && !walkDirectory(walk, entry.extent, entry.size, entry.path, depth + 1))
      return false;
  }
  return true;
}

}  // namespace

bool isSafeName(std::string_view name)
{
  if (name.empty() || name == "." || name == "..")
    return false;
  // Control bytes and "|" would break the one-line texts the name is reported in: the set-up's
  // output lines and the page's "|"-separated fields.
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == '|';
  });
}

bool isLauncherOwnName(std::string_view name)
{
  return std::find(std::begin(kLauncherOwnNames), std::end(kLauncherOwnNames), name) != std::end(kLauncherOwnNames);
}

bool isSafeDiscPath(std::string_view path)
{
  for (;;) {
    const std::size_t slash = path.find('/');
    if (!isSafeName(path.substr(0, slash)))
      return false;
    if (slash == std::string_view::npos)
      return true;
    path.remove_prefix(slash + 1);
  }
}

bool DiscImage::open(const std::filesystem::path& path, std::string* error)
{
  fd_ = posix::openForReading(path, &fileSize_, posix::Readable::FilesAndBlockDevices);
  if (!fd_.valid()) {
    *error = "The file could not be opened.";
    return false;
  }
  std::uint8_t sector[kDiscSectorBytes];
  for (const SectorLayout& layout : kLayouts) {
    sectorSize_ = layout.sectorSize;
    dataOffset_ = layout.dataOffset;
    if (readSector(kDescriptorSector, sector) && isPrimaryDescriptor(sector))
      return true;
  }
  fd_.reset();
  *error = "This is not a disc image (no ISO 9660 volume found).";
  return false;
}

bool DiscImage::readSector(std::uint32_t sector, std::uint8_t* buffer)
{
  return posix::readFullyAt(fd_.get(), buffer, kDiscSectorBytes, sectorPosition(sector));
}

bool DiscImage::readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* buffer)
{
  if (first + count > std::uint64_t(UINT32_MAX) + 1)
    return false;
  if (sectorSize_ == kDiscSectorBytes)
    return posix::readFullyAt(fd_.get(), buffer, std::size_t(count) * kDiscSectorBytes, sectorPosition(first));
  // Raw layouts: read a run of whole sectors at once, then keep the data part of each. The last
  // sector of the file only needs to reach the end of its data.
  constexpr std::uint32_t kRun = 64;
  raw_.resize(std::size_t(kRun) * sectorSize_);
  while (count > 0) {
    const std::uint32_t run = std::min(count, kRun);
    const std::size_t bytes = std::size_t(run - 1) * sectorSize_ + dataOffset_ + kDiscSectorBytes;
    if (!posix::readFullyAt(fd_.get(), raw_.data(), bytes, first * sectorSize_))
      return false;
    for (std::uint32_t i = 0; i < run; ++i)
      std::memcpy(buffer + std::size_t(i) * kDiscSectorBytes, raw_.data() + std::size_t(i) * sectorSize_ + dataOffset_,
                  kDiscSectorBytes);
    buffer += std::size_t(run) * kDiscSectorBytes;
    first += run;
    count -= run;
  }
  return true;
}

bool DiscImage::listFiles(std::vector<DiscEntry>* entries, std::string* error)
{
  entries->clear();
  std::uint8_t descriptor[kDiscSectorBytes];
  if (!readSector(kDescriptorSector, descriptor)) {
    *error = kCutShort;
    return false;
  }
  DirectoryWalk walk{*this, entries};
  if (!walkDirectory(walk, readLe32(descriptor + 158), readLe32(descriptor + 166), std::string(), 0)) {
    *error = walk.failure;
    return false;
  }
  // Files whose records share data would make an install write more than the image holds; a
  // real disc's files never add up to more.
  std::uint64_t fileBytes = 0;
  for (const DiscEntry& entry : *entries)
    if (!entry.isDirectory)
      fileBytes += entry.size;
  if (fileBytes > dataCapacity()) {
    entries->clear();
    *error = kTableUnreadable;
    return false;
  }
  return true;
}

std::uint64_t DiscImage::dataCapacity() const
{
  const std::uint64_t partial = fileSize_ % sectorSize_;
  return fileSize_ / sectorSize_ * kDiscSectorBytes +
         std::min<std::uint64_t>(kDiscSectorBytes, partial > dataOffset_ ? partial - dataOffset_ : 0);
}

std::string readFileHead(DiscImage& image, const DiscEntry& entry, std::uint32_t limit)
{
  const std::uint32_t wanted = std::min(entry.size, limit);
  std::string head;
  std::uint8_t sector[kDiscSectorBytes];
  for (std::uint32_t offset = 0; offset < wanted; offset += kDiscSectorBytes) {
    if (!image.readSector(entry.extent + offset / kDiscSectorBytes, sector))
      break;
    head.append(reinterpret_cast<const char*>(sector), std::min(kDiscSectorBytes, wanted - offset));
  }
  return head;
}

}  // namespace launcher
