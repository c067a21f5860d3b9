#include "launcher/FolderOpen.h"

#include "platform/posix/ChildProcess.h"

#include <thread>

namespace launcher {

std::filesystem::path folderOpener = "/usr/bin/xdg-open";

void openFolder(const std::filesystem::path& folder)
{
  posix::ChildProcess opener;
  if (!posix::spawnTool(folderOpener, {folder.string()}, &opener))
    return;
  // The opener may stay until the file manager is up; it is collected on a thread of its own so
  // the window never waits for it.
  std::thread([opener = std::move(opener)]() mutable {
    int exitCode = 0;
    (void)opener.waitForExit(std::chrono::milliseconds(-1), &exitCode);
  }).detach();
}

}  // namespace launcher
