#pragma once

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// Runs `fn` with file descriptor 2 sent to a temporary file and returns what was written there.
template <typename F>
std::string CaptureStderr(F&& fn)
{
  std::fflush(stderr);
  FILE* sink = std::tmpfile();
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(sink), STDERR_FILENO);
  fn();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);

  std::string text;
  std::rewind(sink);
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), sink)) > 0)
    text.append(buffer, got);
  std::fclose(sink);
  return text;
}
