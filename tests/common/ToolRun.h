// Runs a command-line tool as a user does, for the tests of the tools' own behaviour: its exit
// status and what it wrote to the error output (a pipe, so not a terminal), or what it wrote to
// standard output.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct ToolRun
{
  int status = -1;
  std::string errors;

  // The last line of the error output, without its newline.
  std::string LastErrorLine() const
  {
    std::string text = errors;
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    const size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
  }
};

// Runs `command` and collects what it writes to the pipe into `text`; its exit status, -1 when it
// could not run or did not exit.
inline int ReadCommand(const std::string& command, std::string* text)
{
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return -1;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    text->append(buffer, got);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `command` is a shell command line; the caller quotes its arguments.
inline ToolRun RunTool(const std::string& command)
{
  ToolRun run;
  run.status = ReadCommand(command + " 2>&1 >/dev/null", &run.errors);
  return run;
}

// What `command` writes to standard output; its error output is dropped.
inline std::string RunToolForOutput(const std::string& command)
{
  std::string output;
  ReadCommand(command + " 2>/dev/null", &output);
  return output;
}

// The words as a flat little-endian binary in a fresh temporary file; its path, empty when it
// cannot be written. The caller removes it.
inline std::string WriteWordsFile(const std::vector<uint32_t>& words)
{
  char path[] = "/tmp/vemux-tool-run-XXXXXX";
  const int fd = mkstemp(path);
  FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file)
    return {};
  const bool written = fwrite(words.data(), 4, words.size(), file) == words.size();
  return fclose(file) == 0 && written ? std::string(path) : std::string();
}

// A row of a tool's table of stops: a program, the exit status, and the last line of the error
// output under each provider (empty where a provider does not see that stop).
struct ToolStopCase
{
  const char* name;
  std::vector<uint32_t> words;
  int status;
  const char* interpreterLine;
  const char* recompilerLine;
};
