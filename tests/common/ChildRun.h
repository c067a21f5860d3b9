#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Forks; the child runs `child(fd)` with the write end of a pipe and must end its process there.
// Returns what the child wrote into the pipe, once it has exited (a failed exit fails the test).
template <typename Child>
std::string ForkAndReadChild(Child&& child)
{
  int fds[2];
  if (pipe(fds) != 0)
  {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0)
  {
    close(fds[0]);
    child(fds[1]);
    _exit(3);
  }

  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof(buffer))) > 0)
    text.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed, status " << status;
  return text;
}

// Runs `body` in a forked child and returns the text it produced. For tests that need a process of
// their own: something done once per process, drivers that start threads of their own, a loaded
// module that stays with the process that loaded it. The child ends without the exit handlers.
template <typename Body>
std::string RunInChild(Body&& body)
{
  return ForkAndReadChild([&](int fd) {
    const std::string text = body();
    for (size_t done = 0; done < text.size();)
    {
      const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
      if (wrote <= 0)
        _exit(2);
      done += static_cast<size_t>(wrote);
    }
    _exit(0);
  });
}

// Runs `body` in a forked child whose standard error goes into a pipe, and which then exits the
// ordinary way, through the process's exit handlers. Returns what the child wrote there.
template <typename Body>
std::string StandardErrorOfExitingChild(Body&& body)
{
  return ForkAndReadChild([&](int fd) {
    dup2(fd, STDERR_FILENO);
    close(fd);
    body();
    std::exit(0);
  });
}
