#include "launcher/ManualPages.h"

#include "platform/posix/FileStatus.h"

#include <cstdio>

namespace launcher {

std::string manualPageName(unsigned number)
{
  char name[32];
  std::snprintf(name, sizeof(name), "page_%03u.png", number);
  return name;
}

unsigned countManualPages(const std::filesystem::path& folder)
{
  std::error_code ec;
  unsigned count = 0;
  while (std::filesystem::exists(folder / manualPageName(count + 1), ec))
    ++count;
  return count;
}

bool isManualComplete(const std::filesystem::path& folder)
{
  return posix::entryExists(folder / kManualCompleteMark);
}

}  // namespace launcher
