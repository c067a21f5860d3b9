#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// The Vulkan driver on the processor (lavapipe), from package mesa-vulkan-drivers.
inline constexpr const char* kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// Runs `body` in a forked child and returns the text it produced. Used where a test needs a
// process of its own: the Vulkan loader reads its driver list from the environment and drivers
// start threads of their own, and a loaded module stays with the process that loaded it.
template <typename Body>
std::string RunInChild(Body&& body)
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
    const std::string text = body();
    for (size_t done = 0; done < text.size();)
    {
      const ssize_t wrote = write(fds[1], text.data() + done, text.size() - done);
      if (wrote <= 0)
        _exit(2);
      done += static_cast<size_t>(wrote);
    }
    _exit(0);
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

// The same with a Vulkan loader that sees only the driver list `icd_files`; the processor driver
// runs on two threads.
template <typename Body>
std::string RunWithVulkanDrivers(const char* icd_files, Body&& body)
{
  return RunInChild([&] {
    setenv("VK_ICD_FILENAMES", icd_files, 1);
    setenv("LP_NUM_THREADS", "2", 1);
    setenv("XDG_RUNTIME_DIR", std::filesystem::temp_directory_path().c_str(), 0);
    return body();
  });
}
