#pragma once

#include "platform/posix/UniqueFd.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Writing files.
namespace posix {

// Writes all size bytes; false on an error.
bool writeFully(int fd, const void* data, std::size_t size);
// Writes all of the text to standard output or standard error; false on an error.
bool writeToStandardOutput(std::string_view text);
bool writeToStandardError(std::string_view text);
// From now on a write into a pipe that nobody reads fails like any other write instead of ending
// the process. Programs this process starts still begin with the default reaction.
void ignoreBrokenPipes();

// Lets whoever may read the regular file at the path also run it. The file is opened without
// following a link; false when the path names anything but a regular file or the mode cannot be
// changed.
bool makeRunnable(const std::filesystem::path& path);

// New content for a file, written under a temporary name in the file's folder and renamed over
// the file once complete, so the name always holds either the old file or the whole new one.
class ReplacementFile {
public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // An unfinished temporary file is removed.
  ~ReplacementFile();

  // Creates the empty temporary file in the open folder, replacing a leftover of that name and
  // never writing through a link. False on failure.
  bool begin(int folder, std::string name, std::string temporaryName);
  int fd() const { return file_.get(); }
  // Flushes the content to the disk, closes it (a late write error shows here) and renames it
  // over the name. False, with the temporary file removed and the name as it was, when any step
  // fails.
  bool commit();

private:
  void discard();

  UniqueFd folder_;
  UniqueFd file_;
  std::string name_;
  std::string temporary_;
};

// Replaces the file with data through a ReplacementFile under a name unique to this process; the
// file keeps its permission bits. On failure the file is as it was.
bool replaceFile(const std::filesystem::path& path, std::string_view data);

}  // namespace posix
