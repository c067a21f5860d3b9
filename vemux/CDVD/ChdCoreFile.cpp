#include "vemux/CDVD/ChdCoreFile.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "vemux/CDVD/ThreadedFileReader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

ChdCoreFile* Self(core_file* core)
{
  return static_cast<ChdCoreFile*>(core->argp);
}

uint64_t CoreSize(core_file* core)
{
  ChdCoreFile* self = Self(core);
  if (self->precache)
    return static_cast<uint64_t>(self->precache_size);
  const int64_t size = FileSystem::SizeOfOpenFile(self->file);
  return size < 0 ? UINT64_MAX : static_cast<uint64_t>(size);
}

size_t CoreRead(void* buffer, size_t element_size, size_t count, core_file* core)
{
  ChdCoreFile* self = Self(core);
  if (!self->precache)
    return std::fread(buffer, element_size, count, self->file);
  if (element_size == 0)
    return 0;
  const int64_t left = std::max<int64_t>(self->precache_size - self->position, 0);
  const size_t elements = std::min(count, static_cast<size_t>(left) / element_size);
  std::memcpy(buffer, self->precache.get() + self->position, elements * element_size);
  self->position += static_cast<int64_t>(elements * element_size);
  return elements;
}

int CoreClose(core_file* core)
{
  ChdCoreFile* self = Self(core);
  if (self->owns_file && self->file)
    std::fclose(self->file);
  delete self;
  return 0;
}

int CoreSeek(core_file* core, int64_t offset, int origin)
{
  ChdCoreFile* self = Self(core);
  if (!self->precache)
    return FileSystem::SeekFile64(self->file, offset, origin);
  switch (origin)
  {
    case SEEK_SET:
      self->position = offset;
      return 0;
    case SEEK_CUR:
      self->position += offset;
      return 0;
    case SEEK_END:
      self->position = self->precache_size + offset;
      return 0;
    default:
      return -1;
  }
}

} // namespace

ChdCoreFile* ChdCoreFile::Create(std::FILE* file, ChdCoreFile* parent)
{
  ChdCoreFile* self = new ChdCoreFile();
  self->core.argp = self;
  self->core.fsize = CoreSize;
  self->core.fread = CoreRead;
  self->core.fclose = CoreClose;
  self->core.fseek = CoreSeek;
  self->file = file;
  self->parent = parent;
  return self;
}

ChdCoreFile* ChdCoreFile::FromChd(chd_file* chd)
{
  core_file* core = chd_core_file(chd);
  return core ? Self(core) : nullptr;
}

uint64_t ChdCoreFile::ChainSize() const
{
  uint64_t total = 0;
  for (const ChdCoreFile* link = this; link; link = link->parent)
  {
    if (link->precache)
      total += static_cast<uint64_t>(link->precache_size);
    else if (link->file)
      total += static_cast<uint64_t>(std::max<int64_t>(FileSystem::SizeOfOpenFile(link->file), 0));
  }
  return total;
}

bool ChdCoreFile::Precache(ProgressCallback* progress, Error* error, uint64_t done, uint64_t total)
{
  if (precache)
    return !parent || parent->Precache(progress, error, done + static_cast<uint64_t>(precache_size), total);

  const int64_t size = FileSystem::SizeOfOpenFile(file);
  if (size < 1)
  {
    Error::ReportText(error, "Failed to determine file size.");
    return false;
  }
  const int64_t saved = FileSystem::TellFile64(file);
  if (saved < 1)
  {
    Error::ReportText(error, "Failed to determine file position.");
    return false;
  }

  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  const int first = static_cast<int>(done * 100 / std::max<uint64_t>(total, 1));
  const int last = static_cast<int>((done + static_cast<uint64_t>(size)) * 100 / std::max<uint64_t>(total, 1));
  if (!bytes || FileSystem::SeekFile64(file, 0, SEEK_SET) != 0 ||
      FileSystem::ReadStreamWithProgressRange(file, bytes.get(), static_cast<uint64_t>(size), progress, first, last,
                                              error, kPrecachePieceBytes) != static_cast<uint64_t>(size))
  {
    FileSystem::SeekFile64(file, saved, SEEK_SET);
    Error::ReportText(error, "Failed to read part of the file.");
    return false;
  }
  if (parent && !parent->Precache(progress, error, done + static_cast<uint64_t>(size), total))
  {
    FileSystem::SeekFile64(file, saved, SEEK_SET);
    return false;
  }

  // Reads now come from memory, at the position the file had.
  precache = std::move(bytes);
  precache_size = size;
  position = saved;
  if (owns_file)
    std::fclose(file);
  file = nullptr;
  return true;
}
