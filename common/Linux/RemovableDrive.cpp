#include "common/HostPlatform.h"

#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

namespace {

// The kernel's "removable" attribute of a block device folder: "1" for removable media.
bool ReadsRemovable(const std::string& folder)
{
  std::ifstream in(folder + "/removable");
  char flag = 0;
  return in.get(flag) && flag == '1';
}

} // namespace

bool HostPlatform::IsPathOnRemovableDrive(const char* path)
{
  struct stat st;
  if (!path || stat(path, &st) != 0)
    return false;
  // A partition's folder lies inside the folder of the whole disk, which carries the attribute.
  const std::string device =
    "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  return ReadsRemovable(device) || ReadsRemovable(device + "/..");
}
