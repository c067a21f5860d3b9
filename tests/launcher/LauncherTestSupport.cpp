#include "LauncherTestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>

namespace launcher_test {

TempDir::TempDir()
{
  std::string pattern = (std::filesystem::temp_directory_path() / "launcher-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir()
{
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TimeBound::TimeBound(std::string what, std::chrono::seconds bound)
    : watch_([this, what = std::move(what), bound] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!left_.wait_for(lock, bound, [this] { return done_; })) {
          std::fprintf(stderr, "%s did not finish within %lld s\n", what.c_str(), static_cast<long long>(bound.count()));
          std::abort();
        }
      })
{
}

TimeBound::~TimeBound()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  left_.notify_all();
  watch_.join();
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes)
{
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  previous_ = limit.rlim_cur;
  limit.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
    throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit()
{
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = previous_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previousHandler_);
}

std::filesystem::path fixture(const std::string& name)
{
  return std::filesystem::path(LAUNCHER_FIXTURES_DIR) / name;
}

std::string readFile(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

void writeFile(const std::filesystem::path& path, const std::string& data)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

std::vector<std::string> splitLines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

int shell(const std::string& command)
{
  const int status = std::system(command.c_str());
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::filesystem::path& path)
{
  std::string out = "'";
  for (const char c : path.string())
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> treeOf(const std::filesystem::path& root)
{
  std::vector<std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    tree.push_back(std::filesystem::relative(entry.path(), root).string());
  std::sort(tree.begin(), tree.end());
  return tree;
}

}  // namespace launcher_test
