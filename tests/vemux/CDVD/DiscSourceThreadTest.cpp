// The physical disc source over the scripted drive, with its IO and keep-alive threads running:
// the block cache and read-ahead, failing reads, the disc end, disc changes and keep-alive reads.
#include "CdvdTestSupport.h"

#include "common/Eventually.h"
#include "platform/cdrom/ScriptedCdrom.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdTypes.h"
#include "vemux/CDVD/DiscSource.h"
#include "vemux/CDVD/DiscSourceIo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::atomic<int> g_new_disc_calls{0};

void CountNewDisc()
{
  g_new_disc_calls++;
}

class DiscSourceTest : public ::testing::Test
{
protected:
  void TearDown() override
  {
    discSourceApi.close();
    cdrom::SetHost(nullptr);
    discSetKeepAliveInterval(30s);
  }

  void Open(const char* cue)
  {
    m_disc = cdrom::ScriptedDevice::FromCue(CdvdFixture(cue), nullptr);
    ASSERT_TRUE(m_disc);
    m_host.AddDrive("/dev/sr0", m_disc);
    cdrom::SetHost(&m_host);
    g_new_disc_calls = 0;
    discSourceApi.setNewDiscHandler(CountNewDisc);
    ASSERT_TRUE(discSourceApi.open("/dev/sr0", nullptr));
    m_disc->ResetReadCounts();
  }

  cdrom::ScriptedHost m_host;
  std::shared_ptr<cdrom::ScriptedDevice> m_disc;
};

TEST_F(DiscSourceTest, RequestedBlockIsReadOnceAndSixteenBlocksAheadFollow)
{
  Open("cd-mode1.cue");
  ASSERT_EQ(discSourceApi.startRead(100, CdvdSectorUser), 0);
  // Block 96, then read-ahead of the 16 blocks after it; then nothing more.
  ASSERT_TRUE(Eventually([] { return discBlockCached(96 + 16 * 16); }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(m_disc->ReadsOf(96 + 17 * 16), 0u);
  EXPECT_EQ(m_disc->TotalReads(), 17u * 16);

  // Every sector of those blocks now comes from the cache.
  uint8_t sector[2352];
  for (uint32_t lsn : {100u, 96u + 16 * 16 + 15})
  {
    ASSERT_EQ(discSourceApi.startRead(lsn, CdvdSectorUser), 0);
    ASSERT_EQ(discSourceApi.fetchReadSector(sector), 0);
    EXPECT_EQ(std::memcmp(sector, IsoSector(CdvdFixtureBytes("cd.iso"), lsn), 2048), 0) << lsn;
    EXPECT_EQ(m_disc->ReadsOf(lsn), 1u) << lsn;
  }
}

TEST_F(DiscSourceTest, LastShortBlockIsReadWithWhatIsLeftAndNothingAhead)
{
  // 350 sectors: the block at 336 holds 14 of them.
  Open("two-tracks.cue");
  ASSERT_EQ(discSourceApi.startRead(340, CdvdSectorRaw), 0);
  ASSERT_TRUE(Eventually([] { return discBlockCached(336); }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(m_disc->TotalReads(), 14u);
  uint8_t sector[2352];
  ASSERT_EQ(discSourceApi.fetchReadSector(sector), 0);
  EXPECT_EQ(std::memcmp(sector, CdvdFixtureBytes("two-tracks.bin").data() + 340 * 2352, 2352), 0);
  EXPECT_EQ(m_disc->TotalReads(), 14u);
}

TEST_F(DiscSourceTest, ReadsAtOrPastTheEndDeliverNothing)
{
  Open("two-tracks.cue");
  for (uint32_t lsn : {350u, 351u, 0xFFFFFFF0u})
  {
    SCOPED_TRACE(lsn);
    uint8_t sector[2352];
    std::memset(sector, 0xA5, sizeof(sector));
    EXPECT_EQ(discSourceApi.startRead(lsn, CdvdSectorRaw), 0);
    EXPECT_EQ(discSourceApi.fetchReadSector(sector), 0);
    EXPECT_EQ(sector[0], 0xA5);
    EXPECT_EQ(discSourceApi.readSectorNow(sector, lsn, CdvdSectorRaw), -1);
    CdvdSubchannelQ q;
    EXPECT_EQ(discSourceApi.readSubchannelQ(lsn, &q), -1);
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(m_disc->TotalReads(), 0u);
}

TEST_F(DiscSourceTest, UnreadableSectorFailsTheFetchUntilItCanBeRead)
{
  Open("cd-mode1.cue");
  m_disc->FailSectors(200, 1);
  uint8_t sector[2352];
  std::memcpy(sector, IsoSector(CdvdFixtureBytes("cd.iso"), 16), 2048);
  ASSERT_EQ(discSourceApi.startRead(200, CdvdSectorUser), 0);
  // The IO thread's read and its second try fail.
  ASSERT_TRUE(Eventually([&] { return m_disc->ReadsOf(200) >= 2; }));
  EXPECT_EQ(discSourceApi.fetchReadSector(sector), -1);
  EXPECT_EQ(discSourceApi.readSectorNow(sector, 200, CdvdSectorUser), -1);
  // The drive's retry succeeds once the sector reads again.
  m_disc->ClearFailures();
  ASSERT_EQ(discSourceApi.startRead(200, CdvdSectorUser), 0);
  ASSERT_EQ(discSourceApi.fetchReadSector(sector), 0);
  EXPECT_EQ(std::memcmp(sector, IsoSector(CdvdFixtureBytes("cd.iso"), 200), 2048), 0);
}

TEST_F(DiscSourceTest, DiscRemovedAndInsertedIsNoticedOncePerChange)
{
  Open("two-tracks.cue");
  EXPECT_EQ(discSourceApi.queryDiscType(), CdvdDiscCd);
  EXPECT_EQ(discSourceApi.queryTrayState(), 0);

  m_disc->SetMediaPresent(false);
  ASSERT_TRUE(Eventually([] { return g_new_disc_calls == 1; }));
  EXPECT_EQ(discSourceApi.queryDiscType(), CdvdDiscNone);
  EXPECT_EQ(discSourceApi.queryTrayState(), 1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(g_new_disc_calls, 1);

  m_disc->SetMediaPresent(true);
  ASSERT_TRUE(Eventually([] { return g_new_disc_calls == 2; }));
  ASSERT_TRUE(Eventually([] { return discSourceApi.queryDiscType() == CdvdDiscCd; }));
  EXPECT_EQ(discSourceApi.queryTrayState(), 0);
  CdvdTrackInfo audio{};
  ASSERT_EQ(discSourceApi.queryTrack(2, &audio), 0);
  EXPECT_EQ(audio.start_sector, 50u);
  EXPECT_EQ(audio.type, 0x01);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(g_new_disc_calls, 2);
}

TEST_F(DiscSourceTest, KeepAliveRereadsTheLastBlockReadWhileIdle)
{
  discSetKeepAliveInterval(20ms);
  Open("cd-mode1.cue");
  ASSERT_EQ(discSourceApi.startRead(4592, CdvdSectorUser), 0);
  ASSERT_TRUE(Eventually([&] { return m_disc->ReadsOf(4607) == 1; }));
  // Nothing more is requested: only the keep-alive reads the block's first sector again.
  ASSERT_TRUE(Eventually([&] { return m_disc->ReadsOf(4592) >= 4; }));
  EXPECT_EQ(m_disc->ReadsOf(4607), 1u);
}

} // namespace
