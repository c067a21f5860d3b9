#pragma once

#include "common/HostPlatform.h"

#include <sys/mman.h>

// The mmap and mprotect protection for a page access.
inline int PageProtectionFlags(PageAccess access)
{
  if (!access.readable)
    return PROT_NONE;
  return PROT_READ | (access.writable ? PROT_WRITE : 0) | (access.executable ? PROT_EXEC : 0);
}
