// A test ATA host driver: it drives the drive as a guest's driver does, through the DEV9 register
// window and IOP DMA channel 8, with the real drive behind DEV9 and an image file of its own.
#pragma once

#include "Dev9TestSupport.h"

#include <cstdint>
#include <string>

inline constexpr uint8_t kStatusBsy = 0x80;
inline constexpr uint8_t kStatusDrdy = 0x40;
inline constexpr uint8_t kStatusDsc = 0x10;
inline constexpr uint8_t kStatusDrq = 0x08;
inline constexpr uint8_t kStatusErr = 0x01;
inline constexpr uint8_t kErrorUnc = 0x40;
inline constexpr uint8_t kErrorIdnf = 0x10;
inline constexpr uint8_t kErrorAbrt = 0x04;

namespace AtaHost {

// Task file for an LBA command: 28-bit (device/head carries bits 27-24) or 48-bit (previous
// bytes first). `count` of 0 writes 0 (256 or 65536 sectors).
void SetTaskFile(uint64_t lba, uint32_t count, bool ext, bool lbaMode = true);
void Command(uint8_t command);
uint8_t Status();
uint8_t AltStatus();
uint8_t Error();
// The ATA interrupt cause bit of the SPEED, cleared after reading.
bool TakeInterrupt();
uint64_t TaskFileLba(bool ext);

// READ DMA (EXT): the sectors, or empty when the command did not give data.
Bytes ReadDma(uint64_t lba, uint32_t count, bool ext);
// The same into `out`, which has room for all of them, in IOP DMA blocks of `block` bytes; the
// bytes that came.
size_t ReadDmaInto(uint64_t lba, uint32_t count, bool ext, uint8_t* out, size_t block = 8192);
// ReadDmaInto in two steps: the command, false when it ended without data (a short transfer may
// sit whole in the FIFO with the command complete), then IOP DMA of up to `bytes` until a block
// does not complete; the bytes that came.
bool StartReadDma(uint64_t lba, uint32_t count, bool ext);
size_t MoveReadDma(uint8_t* out, size_t bytes, size_t block = 8192);
// WRITE DMA (EXT): true when the drive took every byte and the command ended without ERR.
bool WriteDma(uint64_t lba, const Bytes& data, bool ext);
// The data register's words while DRQ is set.
Bytes ReadDataWords();
// READ SECTORS: every sector through the data register.
Bytes ReadPio(uint64_t lba, uint32_t count);
Bytes Identify();
// Runs the drive's per-tick work until the command completes (BSY clear), at most `rounds` times.
void WaitNotBusy(int rounds = 100000);
// Runs the per-tick work until the drive raises its interrupt; false when it never does.
bool WaitForInterrupt(int rounds = 100000);

} // namespace AtaHost

// DEV9 with the disk on and the real drive over an image made for the test in a scratch folder;
// the drive is closed and DEV9 shut down afterwards.
class AtaFixture : public testing::Test
{
protected:
  void SetUp() override;
  void TearDown() override;
  // A sparse image of `bytes` under the scratch folder, opened on the drive.
  void OpenImage(uint64_t bytes, const char* name = "disk.raw");
  std::string ImagePath(const char* name = "disk.raw") const { return scratch + "/" + name; }

  RecordingIopLinks links;
  std::string scratch;
};
