#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Helpers of the launcher tests: scratch folders, whole-file reads and writes, the fixtures made
// by scripts/fixtures at build time, and shell commands for the real tools used as references.
namespace launcher_test {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

// Ends the test process with a message when the scope has not been left within the bound. The
// bounds are generous: only a hang or a runaway loop trips them, never a slow machine.
class TimeBound {
public:
  explicit TimeBound(std::string what, std::chrono::seconds bound = std::chrono::seconds(120));
  ~TimeBound();
  TimeBound(const TimeBound&) = delete;
  TimeBound& operator=(const TimeBound&) = delete;

private:
  std::mutex mutex_;
  std::condition_variable left_;
  bool done_ = false;
  std::thread watch_;
};

// While it lives, no file of this process or of the programs it starts can grow beyond the limit:
// writes past it fail for real (SIGXFSZ is ignored here, so the write reports the error).
class FileSizeLimit {
public:
  explicit FileSizeLimit(unsigned long long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  unsigned long long previous_;
  void (*previousHandler_)(int);
};

std::filesystem::path fixture(const std::string& name);
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& data);
std::vector<std::string> splitLines(const std::string& text);
// Runs a shell command; returns its exit status (-1 when it could not run).
int shell(const std::string& command);
// A path quoted for the shell.
std::string quoted(const std::filesystem::path& path);
// Every file and folder below root, as sorted relative paths.
std::vector<std::string> treeOf(const std::filesystem::path& root);

}  // namespace launcher_test
