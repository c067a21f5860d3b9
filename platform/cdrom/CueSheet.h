#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Error;

namespace cdrom {

// A cue sheet of 2352-byte sector files: FILE, TRACK (MODE1/2352, MODE2/2352, AUDIO) and INDEX 01
// lines. The files follow one another on the disc.
struct CueSheet
{
  enum class TrackKind : uint8_t { Mode1, Mode2, Audio };
  struct Track
  {
    uint8_t number = 0;
    TrackKind kind = TrackKind::Mode1;
    uint32_t start = 0;  // sector on the disc
  };
  struct File
  {
    std::string path;
    uint32_t first = 0;  // first sector on the disc
    uint32_t sectors = 0;
  };

  std::vector<File> files;
  std::vector<Track> tracks;
  uint32_t totalSectors = 0;
};

// Reads the sheet and sizes its files (named relative to the sheet's folder).
bool ReadCueSheet(const std::string& path, CueSheet* sheet, Error* error);

} // namespace cdrom
