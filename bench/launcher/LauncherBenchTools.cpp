#include "LauncherBenchTools.h"

#include "platform/posix/ChildProcess.h"

#include <cstdio>
#include <cstdlib>

namespace launcher_bench {

std::filesystem::path fromEnvironment(const char* name, const char* script)
{
  const char* value = std::getenv(name);
  if (!value) {
    std::fprintf(stderr, "%s is not set; run %s\n", name, script);
    std::exit(2);
  }
  return value;
}

int runTool(const std::vector<std::string>& arguments)
{
  posix::ChildProcess tool;
  int exitCode = -1;
  if (posix::spawnTool(arguments[0], {arguments.begin() + 1, arguments.end()}, &tool))
    tool.waitForExit(std::chrono::milliseconds(-1), &exitCode);
  return exitCode;
}

}  // namespace launcher_bench
