// A helper program run beside a test (a Python script): its standard input and output are pipes,
// so the test waits for the lines it prints (events) instead of sleeping, and closing its input
// tells it to finish.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

class HelperProcess
{
public:
  explicit HelperProcess(const std::vector<std::string>& arguments)
  {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, output[1], STDOUT_FILENO);
    std::vector<std::string> texts = arguments;
    std::vector<char*> argv;
    for (std::string& text : texts)
      argv.push_back(text.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &files, nullptr, argv.data(), environ) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&files);
    close(input[0]);
    close(output[1]);
    m_input = input[1];
    m_output = output[0];
  }

  ~HelperProcess()
  {
    CloseInput();
    if (m_pid > 0)
    {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0)
      close(m_output);
  }

  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // The next line the helper prints, without its line feed; empty once it has ended.
  std::string ReadLine()
  {
    std::string line;
    char c;
    while (read(m_output, &c, 1) == 1 && c != '\n')
      line.push_back(c);
    return line;
  }

  void CloseInput()
  {
    if (m_input >= 0)
      close(m_input);
    m_input = -1;
  }

  // Waits for the helper to end after its input closed; its exit code, or -1.
  int Wait()
  {
    CloseInput();
    int status = 0;
    if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid)
      return -1;
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  pid_t m_pid = -1;
  int m_input = -1;
  int m_output = -1;
};
