#include "WindowGames.h"

#include "common/Error.h"
#include "vemux/CDVD/IsoImageFile.h"
#include "vemux/GameList/GameList.h"
#include "vemux/VM/Files/ElfImage.h"
#include "vemux/VM/VMLifecycle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why the file cannot be a game before the list looks into it; empty when it may be one.
std::string FileProblem(const std::string& path)
{
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0)
    return std::strerror(errno);
  if (S_ISDIR(info.st_mode))
    return "it is a folder; --game takes one disc image or ELF file";
  if (!S_ISREG(info.st_mode))
    return "not a regular file";
  const int file = open(path.c_str(), O_RDONLY);
  if (file < 0)
    return std::strerror(errno);
  close(file);
  if (!VMManager::IsElfFileName(path) && !VMManager::IsDiscImageFileName(path))
    return "unknown format: the game list takes disc images (.iso, .bin, .img, .mdf, .gz, .cso, .zso, .chd) and "
           "ELF programs (.elf)";
  return {};
}

// Why the list did not take a file of a known kind.
std::string ScanProblem(const std::string& path)
{
  Error error;
  if (VMManager::IsElfFileName(path))
  {
    ElfImage elf;
    if (!elf.LoadFromFile(path, false, &error))
      return "not an ELF program: " + error.description;
    return "the game list did not take the program";
  }
  IsoImageFile image;
  if (!image.Open(path, &error))
    return error.description;
  return "no game disc in the image";
}

} // namespace

bool ScanGamesIntoList(const std::vector<std::string>& games, std::string* error)
{
  for (const std::string& game : games)
  {
    std::string problem = FileProblem(game);
    if (problem.empty() && !GameList::RescanPath(game))
      problem = ScanProblem(game);
    if (problem.empty())
    {
      // A file the list read but found no game in is not added to it.
      const GameList::ListLock lock = GameList::AcquireListLock();
      if (!GameList::LookupByPath(game.c_str()))
        problem = ScanProblem(game);
    }
    if (!problem.empty())
    {
      *error = "cannot scan " + game + " into the game list: " + problem;
      return false;
    }
  }
  return true;
}
