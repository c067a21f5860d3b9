#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// Runs this test program again in a child, with `arguments` after its name and the environment
// with `variables` ("NAME=value") set over it. Standard output is dropped; standard error goes to
// the file `err_path` when one is given. Returns the child's exit status, or -1 when it did not
// start or exit.
inline int RunThisProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
                          const char* err_path = nullptr)
{
  std::vector<std::string> argument_texts = {"self"};
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argument_texts)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment = variables;
  for (char** e = environ; *e; e++)
  {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& v : variables)
      replaced = replaced || v.rfind(name, 0) == 0;
    if (!replaced)
      environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& v : environment)
    envp.push_back(v.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (err_path)
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  const int rc = posix_spawn(&pid, "/proc/self/exe", &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
