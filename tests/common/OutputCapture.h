#pragma once

#include <string>
#include <thread>
#include <unistd.h>

// What a piece of code wrote to file descriptors 1 and 2.
struct CapturedOutput
{
  std::string out;
  std::string err;
};

// Runs `fn` with descriptors 1 and 2 sent into pipes, read on other threads while it runs.
template <typename F>
CapturedOutput CaptureOutput(F&& fn)
{
  CapturedOutput captured;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
    return captured;
  const auto drain = [](int fd, std::string* text) {
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0)
      text->append(buffer, static_cast<size_t>(got));
    close(fd);
  };
  std::thread out_reader(drain, out_pipe[0], &captured.out);
  std::thread err_reader(drain, err_pipe[0], &captured.err);

  const int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  dup2(out_pipe[1], STDOUT_FILENO);
  dup2(err_pipe[1], STDERR_FILENO);
  close(out_pipe[1]);
  close(err_pipe[1]);
  fn();
  // Restoring the descriptors closes the last write ends, so the readers see the end.
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  out_reader.join();
  err_reader.join();
  return captured;
}
