#pragma once

#include <cstdlib>
#include <stdlib.h>
#include <string>

// For death tests in the "threadsafe" style, whose child is a fresh run of the same test: the
// parent makes a scratch directory and publishes it in `variable`; the child finds it there.
inline std::string SharedScratchDirectory(const char* variable)
{
  if (const char* existing = std::getenv(variable))
    return existing;
  char dir[] = "/tmp/vemux-test-XXXXXX";
  if (!mkdtemp(dir))
    return {};
  setenv(variable, dir, 1);
  return dir;
}
