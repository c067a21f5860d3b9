// Reads a disc through the optical drive layer and the physical disc source, and prints what they
// make of it: the layer answers, the TOC with each track's type, and the lead-out. With a read
// request it writes the sectors' bytes to a file instead.
// Usage: cdvd-optical-drive <cue sheet | 2048-byte DVD image | device path> [cooked|raw <first> <count> <out>]
// A cue sheet or image is served by the scripted drive (an image as a single-layer DVD); any other
// path is opened as a host drive.
#include "common/Error.h"
#include "platform/cdrom/ScriptedCdrom.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdTypes.h"
#include "vemux/CDVD/OpticalDrive.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool EndsWith(const std::string& text, const char* suffix)
{
  const std::string end(suffix);
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const char* TypeName(uint8_t type)
{
  switch (type)
  {
    case 0x01: return "audio";
    case 0x41: return "data";
    case 0x61: return "XA";
    default: return "?";
  }
}

int ReadSectors(OpticalDrive& drive, const std::string& kind, uint32_t first, uint32_t count, const char* out)
{
  const size_t size = kind == "raw" ? 2352 : 2048;
  std::vector<uint8_t> bytes(size * count);
  const bool ok = kind == "raw" ? drive.ReadRawSectors(first, count, bytes.data())
                                : drive.ReadCookedSectors(first, count, bytes.data());
  if (!ok)
  {
    std::fprintf(stderr, "reading sectors %u-%u failed\n", first, first + count - 1);
    return 1;
  }
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  return 0;
}

int Report(const std::string& path)
{
  Error error;
  if (!discSourceApi.open(path, &error))
  {
    std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), error.description.c_str());
    return 1;
  }
  int32_t dual = 0;
  uint32_t layer1 = 0;
  if (discSourceApi.queryLayers(&dual, &layer1) == 0)
    std::printf("layers dual %d layer1-start %u\n", dual, layer1);
  else
    std::printf("layers none\n");
  std::printf("disc-type %d\n", discSourceApi.queryDiscType());
  CdvdTrackRange range{};
  discSourceApi.queryTrackRange(&range);
  for (unsigned track = range.first; track <= range.last; track++)
  {
    CdvdTrackInfo info{};
    if (discSourceApi.queryTrack(static_cast<uint8_t>(track), &info) == 0)
      std::printf("track %u %u %s\n", track, info.start_sector, TypeName(info.type));
  }
  CdvdTrackInfo disc{};
  discSourceApi.queryTrack(0, &disc);
  std::printf("leadout %u\n", disc.start_sector);
  discSourceApi.close();
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 2 && argc != 6)
  {
    std::fprintf(stderr, "usage: %s <cue | image | device> [cooked|raw <first> <count> <out>]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  cdrom::ScriptedHost scripted;
  if (EndsWith(path, ".cue") || EndsWith(path, ".iso"))
  {
    Error error;
    std::shared_ptr<cdrom::ScriptedDevice> device;
    if (EndsWith(path, ".cue"))
    {
      device = cdrom::ScriptedDevice::FromCue(path, &error);
    }
    else
    {
      const uint32_t sectors = static_cast<uint32_t>(std::filesystem::file_size(path) / 2048);
      device = cdrom::ScriptedDevice::FromDvd({{0, 0, 0x30000, 0x30000 + sectors - 1, 0}}, path, &error);
    }
    if (!device)
    {
      std::fprintf(stderr, "%s\n", error.description.c_str());
      return 1;
    }
    scripted.AddDrive(path, device);
    cdrom::SetHost(&scripted);
  }

  // The drive's own view first: its TOC entries as it built them.
  OpticalDrive drive(path);
  Error error;
  if (!drive.Connect(&error))
  {
    std::fprintf(stderr, "%s\n", error.description.c_str());
    return 1;
  }
  if (argc == 6)
    return ReadSectors(drive, argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)),
                       static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0)), argv[5]);
  std::printf("layer-mode %d sectors %u layer0-last %u\n", drive.LayerMode(), drive.TotalSectors(),
              drive.LayerZeroLast());
  for (const OpticalDriveTocEntry& entry : drive.TocEntries())
    std::printf("toc %u %u %02X\n", unsigned{entry.track}, entry.start_sector, unsigned{entry.control});
  return Report(path);
}
