#pragma once

#include "common/FileSystem.h"

#include <string>

class Error;
struct _chd_file;
struct _chd_header;

// Opens the CHD at `path` over `file`. A CHD that needs a parent gets it from the CHD files of
// its own folder (remembered process-wide, so later searches are cheaper), recursively. On
// success the CHD has taken `file` (it is released from the handle); otherwise the handle still
// holds it.
_chd_file* OpenChdChain(const std::string& path, FileSystem::OwnedFile& file, Error* error, int depth);

// True unless a known parent hash of the child differs from the candidate's own known hash.
bool ChdHeaderIsParentOf(const _chd_header& child, const _chd_header& candidate);
