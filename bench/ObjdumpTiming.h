#pragma once

#include "BenchTiming.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// GNU objdump's wall time for disassembling the words as raw code of `machine` (R5900 by default)
// to /dev/null, in milliseconds; negative when it could not run.
inline double ObjdumpMilliseconds(const std::vector<uint32_t>& words, const char* machine = "mips:5900")
{
  char path[] = "/tmp/objdump-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    return -1;
  FILE* file = fdopen(fd, "wb");
  std::fwrite(words.data(), sizeof(uint32_t), words.size(), file);
  std::fclose(file);
  const std::string command =
    std::string("mipsel-linux-gnu-objdump -D -b binary -EL -m ") + machine + " " + path + " > /dev/null";
  int status = 0;
  const double ms = Milliseconds([&] { status = std::system(command.c_str()); });
  unlink(path);
  return status == 0 ? ms : -1;
}
