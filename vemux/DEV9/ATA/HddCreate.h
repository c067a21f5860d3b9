// Creates a new, zero-filled hard-disk image of a given size (plain 512-byte sectors) and reports
// progress while it does. On a file system with holes the image is one hole apart from its last
// MiB, so even a large image takes no time or space. The settings pages derive their progress
// dialog from it and run Start on a worker thread; the base class only logs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace posix {
class ImageFile;
}

class HddCreate
{
public:
  HddCreate(std::string path, uint64_t size);
  virtual ~HddCreate();

  // Init, the image, Cleanup; on the caller's thread.
  void Start();
  // Any thread: the creation stops after the current MiB and removes the file.
  void SetCanceled();
  bool Errored() const { return errored; }

protected:
  virtual void Init();
  virtual void Cleanup();
  virtual void SetFileProgress(uint64_t currentSize);
  virtual void SetError();

  const std::string filePath;
  const uint64_t neededSize;
  std::atomic<bool> errored{false};
  std::atomic<bool> canceled{false};

private:
  void WriteImage(const std::string& path, uint64_t size, uint64_t tailBytes);
  bool WriteZeros(posix::ImageFile& file, bool holes, uint64_t size, uint64_t tailBytes);
  void Fail(posix::ImageFile* file, const std::string& path, bool sized);

  int64_t lastUpdate = 0;
};

// Tests only: the next creations behave as on a file system that refuses holes.
void HddCreateRefuseHolesForTests(bool refuse);
