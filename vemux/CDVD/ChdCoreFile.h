#pragma once

#include <libchdr/chd.h>

#include <cstdio>
#include <memory>

class Error;
class ProgressCallback;

// The file object handed to libchdr for one CHD file of a chain. libchdr closes it (and so frees
// it) when the CHD is closed or fails to open. Once precached, reads come from memory and the
// image file is closed.
struct ChdCoreFile
{
  // libchdr's header; its user pointer points back to this object.
  core_file core;
  std::FILE* file = nullptr;
  bool owns_file = false;
  // The core file of the parent CHD; null for the last of the chain.
  ChdCoreFile* parent = nullptr;
  std::unique_ptr<uint8_t[]> precache;
  int64_t precache_size = 0;
  int64_t position = 0;

  // A new object over `file`, not yet owning it.
  static ChdCoreFile* Create(std::FILE* file, ChdCoreFile* parent);
  static ChdCoreFile* FromChd(chd_file* chd);

  // Bytes of this file and of every parent.
  uint64_t ChainSize() const;
  // Reads this file and then its parents into memory; `done` and `total` map the progress.
  bool Precache(ProgressCallback* progress, Error* error, uint64_t done, uint64_t total);
};
