// An image on a file system that fills up: the failed queued writes reach the guest as an error
// on its next FLUSH CACHE. The 1 MiB tmpfs is mounted in the test's own mount namespace, so the
// test needs root and fails without it.
#include "AtaHost.h"
#include "common/LogRecorder.h"

#include "vemux/DEV9/AtaDevice.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <random>

namespace {

using namespace AtaHost;

class AtaFullDisk : public AtaFixture
{
protected:
  void TearDown() override
  {
    dev9.ata->Close();
    if (!small.empty())
      umount(small.c_str());
    AtaFixture::TearDown();
  }
  std::string small;
};

TEST_F(AtaFullDisk, WriteFailuresReachTheGuestAsAnAbortOnce)
{
  ASSERT_EQ(unshare(CLONE_NEWNS), 0) << "needs root";
  ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  small = scratch + "/small";
  std::filesystem::create_directory(small);
  ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m"), 0);

  OpenImage(8 << 20, "small/disk.raw");
  std::mt19937 random(5);
  Bytes data(256 * 512);
  for (uint8_t& b : data)
    b = static_cast<uint8_t>(random() | 1);
  LogRecorder log;
  // 2 MiB of data into 1 MiB of space. With the write cache on each command completes at once;
  // a failure the I/O thread met ends the next write command or FLUSH CACHE with ERR and ABRT.
  bool reported = false;
  for (uint32_t i = 0; i < 16; i++)
  {
    if (!WriteDma(i * 256, data, false))
    {
      EXPECT_EQ(AltStatus() & (kStatusErr | kStatusDrq), kStatusErr);
      EXPECT_EQ(Error(), kErrorAbrt);
      reported = true;
    }
  }
  DEV9RegisterWrite8(0x1000005C, 0);
  TakeInterrupt();
  Command(0xE7);
  WaitNotBusy();
  EXPECT_TRUE(TakeInterrupt());
  if (AltStatus() & kStatusErr)
  {
    EXPECT_EQ(Error(), kErrorAbrt);
    reported = true;
  }
  EXPECT_TRUE(reported);
  EXPECT_NE(log.Text().find("DEV9: ATA: File write error"), std::string::npos);
  // The queue is written and its failure reported: the next flush succeeds.
  Command(0xE7);
  WaitNotBusy();
  EXPECT_EQ(AltStatus() & kStatusErr, 0);
}

} // namespace
