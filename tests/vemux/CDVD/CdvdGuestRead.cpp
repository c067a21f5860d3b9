// The IOP's driver of the CDVD drive as a command-line tool: opens an image (or a cue sheet) as
// the disc, reads sectors with a read command through the drive's registers and DMA channel 3,
// writes the bytes that reached IOP RAM to standard output and the drive's table of contents and
// error code to standard error.
//
// Usage: cdvd-guest-read IMAGE COMMAND MODE LSN COUNT
//   COMMAND 6 (CD read), 7 (CD-DA read) or 8 (DVD read); MODE the command's mode byte.
#include "CdvdDriveHarness.h"

#include "vemux/IOP/IopMemory.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

uint32_t BlockBytes(uint8_t command, uint8_t mode)
{
  if (command == 0x08)
    return 2064;
  if (command == 0x07 || command == 0x0E)
    return mode == 1 ? 2368 : 2352;
  return mode == 1 ? 2328 : mode == 2 ? 2340 : 2048;
}

class GuestRead final : public CdvdDriveTest
{
public:
  int Run(const std::string& image, uint8_t command, uint8_t mode, uint32_t lsn, uint32_t count)
  {
    SetUp();
    if (!Insert(image))
    {
      std::fprintf(stderr, "cannot open %s\n", image.c_str());
      return 2;
    }
    StartChannel(0x1000, 2048, 1);
    Command(0x09, {0});
    std::fprintf(stderr, "toc");
    for (uint32_t i = 0; i < 64; i++)
      std::fprintf(stderr, " %02x", iopMemBase[0x1000 + i]);
    std::fprintf(stderr, "\n");
    const DriveRead read = Read(command, lsn, count, mode, BlockBytes(command, mode));
    std::fprintf(stderr, "error %02x interrupt %d cycles %llu\n", read.error, read.interrupted ? 1 : 0,
                 static_cast<unsigned long long>(read.cycles));
    std::fwrite(read.bytes.data(), 1, read.bytes.size(), stdout);
    TearDown();
    return read.interrupted && read.error == 0 ? 0 : 1;
  }

private:
  void TestBody() override {}
};

} // namespace

int main(int argc, char** argv)
{
  if (argc != 6)
  {
    std::fprintf(stderr, "usage: %s IMAGE COMMAND MODE LSN COUNT\n", argv[0]);
    return 2;
  }
  GuestRead read;
  return read.Run(argv[1], static_cast<uint8_t>(std::strtoul(argv[2], nullptr, 0)),
                  static_cast<uint8_t>(std::strtoul(argv[3], nullptr, 0)),
                  static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0)),
                  static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 0)));
}
