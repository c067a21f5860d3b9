#include "platform/cdrom/CueSheet.h"

#include "common/Error.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace cdrom {
namespace {

constexpr uint32_t kRawSector = 2352;

bool ParseMsf(const std::string& text, uint32_t* sector)
{
  unsigned minute = 0, second = 0, frame = 0;
  char colon1 = 0, colon2 = 0;
  std::istringstream in(text);
  if (!(in >> minute >> colon1 >> second >> colon2 >> frame) || colon1 != ':' || colon2 != ':' || second >= 60 ||
      frame >= 75)
    return false;
  *sector = (minute * 60 + second) * 75 + frame;
  return true;
}

} // namespace

bool ReadCueSheet(const std::string& path, CueSheet* sheet, Error* error)
{
  std::ifstream in(path);
  if (!in)
  {
    Error::ReportText(error, fmt::format("Cannot read cue sheet {}", path));
    return false;
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  *sheet = CueSheet{};
  std::string line;
  unsigned line_number = 0;
  auto fail = [&](std::string_view what) {
    Error::ReportText(error, fmt::format("{}:{}: {}", path, line_number, what));
    return false;
  };
  while (std::getline(in, line))
  {
    line_number++;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "FILE")
    {
      const size_t open = line.find('"');
      const size_t close = line.rfind('"');
      if (open == std::string::npos || close <= open)
        return fail("FILE without a quoted name");
      const std::filesystem::path file = folder / line.substr(open + 1, close - open - 1);
      std::error_code ec;
      const uintmax_t bytes = std::filesystem::file_size(file, ec);
      if (ec || bytes % kRawSector != 0)
        return fail(fmt::format("{} is not a file of whole 2352-byte sectors", file.string()));
      sheet->files.push_back({file.string(), sheet->totalSectors, static_cast<uint32_t>(bytes / kRawSector)});
      sheet->totalSectors += static_cast<uint32_t>(bytes / kRawSector);
    }
    else if (keyword == "TRACK")
    {
      unsigned number = 0;
      std::string kind;
      if (sheet->files.empty() || !(words >> number >> kind) || number == 0 || number > 99)
        return fail("bad TRACK line");
      CueSheet::Track track;
      track.number = static_cast<uint8_t>(number);
      if (kind == "MODE1/2352")
        track.kind = CueSheet::TrackKind::Mode1;
      else if (kind == "MODE2/2352")
        track.kind = CueSheet::TrackKind::Mode2;
      else if (kind == "AUDIO")
        track.kind = CueSheet::TrackKind::Audio;
      else
        return fail(fmt::format("track type {} is not read", kind));
      track.start = UINT32_MAX;
      sheet->tracks.push_back(track);
    }
    else if (keyword == "INDEX")
    {
      unsigned index = 0;
      std::string msf;
      uint32_t offset = 0;
      if (sheet->tracks.empty() || !(words >> index >> msf) || !ParseMsf(msf, &offset))
        return fail("bad INDEX line");
      if (index == 1)
        sheet->tracks.back().start = sheet->files.back().first + offset;
    }
  }
  if (sheet->tracks.empty())
    return fail("no tracks");
  for (const CueSheet::Track& track : sheet->tracks)
  {
    if (track.start >= sheet->totalSectors)
      return fail(fmt::format("track {} has no INDEX 01 inside its file", track.number));
  }
  return true;
}

} // namespace cdrom
