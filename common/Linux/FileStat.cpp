#include "common/Linux/FileStat.h"

#include <fcntl.h>

namespace FileStat {

int64_t CreationTime(int dir_fd, const char* path, int flags, const struct stat& st)
{
  struct statx stx;
  if (statx(dir_fd, path, flags, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME))
    return stx.stx_btime.tv_sec;
  return st.st_ctime;
}

bool IsReadOnly(const struct stat& st)
{
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace FileStat
