#include "launcher/FolderOpen.h"

#include "launcher/ChildProcess.h"
#include "launcher/UniqueFd.h"

#include <fcntl.h>
#include <thread>

namespace launcher {

std::filesystem::path folderOpener = "/usr/bin/xdg-open";

void openFolder(const std::filesystem::path& folder)
{
  UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  SpawnRequest request;
  request.program = folderOpener;
  request.arguments = {folderOpener.string(), folder.string()};
  request.environment = currentEnvironment();
  for (int& stream : request.standardStreams)
    stream = null.get();
  ChildProcess opener;
  int error = 0;
  if (!opener.spawn(request, &error))
    return;
  // The opener may stay until the file manager is up; it is collected on a thread of its own so
  // the window never waits for it.
  std::thread([opener = std::move(opener)]() mutable {
    int exitCode = 0;
    (void)opener.waitForExit(std::chrono::milliseconds(-1), &exitCode);
  }).detach();
}

}  // namespace launcher
