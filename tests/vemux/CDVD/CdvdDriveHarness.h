// The IOP's driver of the CDVD drive, played by a test: a reset IOP with the drive installed on
// its bus, parameter and command bytes written through the drive's registers, DMA channel 3 set
// up into IOP RAM, and the IOP's events run until the drive raises its interrupt.
#pragma once

#include "vemux/CDVD/CdvdLinks.h"
#include "vemux/IOP/IopTestMachine.h"

#include <cstdint>
#include <string>
#include <vector>

// BIOS facts and the other neighbours the drive asks, set by the test.
class FakeCdvdLinks final : public CdvdLinks
{
public:
  uint32_t version = 0x0160;
  uint32_t region = 0;
  std::string biosPath;
  std::string serial;
  uint32_t memcardTicks = 0;
  uint32_t BiosVersion() override { return version; }
  uint32_t BiosRegion() override { return region; }
  std::string BiosPath() override { return biosPath; }
  std::string CurrentDiscSerial() override { return serial; }
  void MemcardSecondTick() override { memcardTicks++; }
};

struct DriveRead
{
  uint8_t error = 0;
  // What reached IOP RAM at the channel's address.
  std::vector<uint8_t> bytes;
  bool interrupted = false;
  // IOP cycles from the command to its interrupt.
  uint64_t cycles = 0;
};

class CdvdDriveTest : public IopTest
{
protected:
  FakeCdvdLinks links;

  void SetUp() override;
  void TearDown() override;

  // Opens an image as the disc source, or the no-disc source for an empty path; then resets the
  // drive and lets its tray settle (five emulated seconds).
  static bool Insert(const std::string& path);
  static void Settle();

  static uint8_t Reg(uint8_t reg);
  static void SetReg(uint8_t reg, uint8_t value);
  static void Params(const std::vector<uint8_t>& bytes);
  // Runs the IOP's events until the drive's interrupt (for up to `limit` cycles); false when it
  // did not come. The interrupt is left pending.
  static bool RunUntilIrq(uint64_t limit = 400000000);
  // Issues a command with its parameters and waits for its interrupt; acknowledges it.
  static DriveRead Command(uint8_t code, const std::vector<uint8_t>& params);
  // Issues an S command and reads its result bytes through the FIFO.
  static std::vector<uint8_t> SCommand(uint8_t code, const std::vector<uint8_t>& params);
  // Sets channel 3 up for `count` blocks of `blockBytes` at `madr` and starts it.
  static void StartChannel(uint32_t madr, uint32_t blockBytes, uint32_t count);
  // A read command (0x06 CD, 0x07 CD-DA, 0x08 DVD) of `count` sectors from `lsn`, DMA at 0x10000.
  static DriveRead Read(uint8_t code, uint32_t lsn, uint32_t count, uint8_t mode, uint32_t blockBytes,
                        uint8_t spindle = 0);
  static std::vector<uint8_t> ReadParams(uint32_t lsn, uint32_t count, uint8_t mode, uint8_t spindle,
                                         uint8_t retries = 0);
};
