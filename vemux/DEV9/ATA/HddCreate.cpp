#include "vemux/DEV9/ATA/HddCreate.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "platform/posix/ImageFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr int64_t kProgressInterval = 100000000; // ns

std::atomic<bool> s_refuseHoles{false};

int64_t NowNs()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
    .count();
}

} // namespace

void HddCreateRefuseHolesForTests(bool refuse)
{
  s_refuseHoles = refuse;
}

HddCreate::HddCreate(std::string path, uint64_t size) : filePath(std::move(path)), neededSize(size) {}

HddCreate::~HddCreate() = default;

void HddCreate::Start()
{
  Init();
  WriteImage(filePath, neededSize, 1024);
  Cleanup();
}

void HddCreate::SetCanceled()
{
  canceled = true;
}

void HddCreate::Init() {}

void HddCreate::Cleanup() {}

void HddCreate::SetFileProgress(uint64_t currentSize)
{
  LogInfo("DEV9: HddCreate: %llu / %llu Bytes", static_cast<unsigned long long>(currentSize),
          static_cast<unsigned long long>(neededSize));
}

void HddCreate::SetError()
{
  LogInfo("DEV9: HddCreate: Failed to create HDD file");
}

void HddCreate::WriteImage(const std::string& path, uint64_t size, uint64_t tailBytes)
{
  posix::ImageFile file;
  if (FileSystem::IsRegularFile(path.c_str()) || !file.create(path))
  {
    errored = true;
    SetError();
    return;
  }
  if (!file.truncate(static_cast<int64_t>(size)))
  {
    LogError("DEV9: HddCreate: Failed to set size");
    Fail(&file, path, false);
    return;
  }
  // The whole image as one hole; a file system without holes says so, and then every MiB is
  // written.
  bool holes = false;
  if (size > 0 && !s_refuseHoles)
  {
    holes = file.punchHole(0, static_cast<int64_t>(size));
    if (!holes && errno != EOPNOTSUPP)
    {
      LogError("DEV9: HddCreate: Failed to set sparse");
      Fail(&file, path, true);
      return;
    }
  }
  if (!WriteZeros(file, holes, size, tailBytes))
  {
    Fail(&file, path, true);
    return;
  }
  file.close();
}

bool HddCreate::WriteZeros(posix::ImageFile& file, bool holes, uint64_t size, uint64_t tailBytes)
{
  lastUpdate = NowNs();
  const uint64_t mibs = (size + kMiB - 1) / kMiB;
  const uint64_t tailMibs = (tailBytes + kMiB - 1) / kMiB;
  const uint64_t first = holes ? mibs - std::min(mibs, tailMibs) : 0;
  const std::vector<uint8_t> zeros(kMiB, 0);
  for (uint64_t i = first; i < mibs; i++)
  {
    const uint64_t start = i * kMiB;
    const uint64_t kib = size / 1024 - i * 1024;
    uint64_t length = 0;
    if (kib > 3)
      length = std::max<uint64_t>(1, std::min<uint64_t>(kib, 1024) / 4) * 4096;
    // The image's last, partial MiB ends in fewer bytes than a block.
    if (kib <= 1023 && size > start + length)
      length = size - start;
    if (length > 0 && !file.writeAt(static_cast<int64_t>(start), zeros.data(), static_cast<size_t>(length)))
    {
      LogError("DEV9: HddCreate: Failed to write zeros");
      return false;
    }
    const int64_t now = NowNs();
    if (i + 1 == mibs || now - lastUpdate >= kProgressInterval)
    {
      lastUpdate = now;
      SetFileProgress(start + length);
    }
    if (canceled)
      return false;
  }
  return true;
}

void HddCreate::Fail(posix::ImageFile* file, const std::string& path, bool sized)
{
  if (sized)
    file->truncate(0);
  file->close();
  FileSystem::DeleteFileAt(path.c_str(), nullptr);
  errored = true;
  SetError();
}
