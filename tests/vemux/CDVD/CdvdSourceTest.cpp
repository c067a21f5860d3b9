// The source layer: selection, paths, the system lock, disc type detection, block dumps started
// on open, precaching, and what the image source synthesises (tracks, TOC, sub-channel Q,
// layers).
#include "CdvdTestSupport.h"

#include "common/Error.h"
#include "common/LogRecorder.h"
#include "common/MemorySettingsInterface.h"
#include "common/ProgressCallback.h"
#include "platform/cdrom/ScriptedCdrom.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/IsoImageFile.h"
#include "vemux/CDVD/IsoSource.h"
#include "vemux/CDVD/OutputIsoFile.h"
#include "vemux/Config/Config.h"
#include "vemux/ImGui/ImGuiManagerState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>

namespace {

bool Open(const std::string& path, Error* error = nullptr)
{
  cdvdSelectSource(CdvdSourceType::Iso);
  cdvdSetSourcePath(CdvdSourceType::Iso, path);
  return cdvdOpenSource(error);
}

// A source whose tracks, sector 16 and layers a test sets; its sectors come from an ISO.
struct FakeDisc
{
  std::vector<uint8_t> types = {0x41}; // track types from track 1
  uint32_t sectors = 0;
  const std::vector<uint8_t>* iso = nullptr;
  bool sector16_fails = false;
  int32_t dual_type = 0;
  int32_t tray = 0;
  int32_t disc_type = CdvdDiscPs2Cd;
  int reads_of_16 = 0;
};
FakeDisc g_fake;

int32_t FakeTrackRange(CdvdTrackRange* range)
{
  range->first = 1;
  range->last = static_cast<uint8_t>(g_fake.types.size());
  return 0;
}

int32_t FakeTrack(uint8_t track, CdvdTrackInfo* info)
{
  // Data first, each later track 300 sectors long.
  const uint32_t data = g_fake.sectors - 300 * static_cast<uint32_t>(g_fake.types.size() - 1);
  info->start_sector = track == 0 ? g_fake.sectors : track == 1 ? 0 : data + 300 * (track - 2);
  info->type = track == 0 ? 0 : g_fake.types[track - 1];
  return 0;
}

int32_t FakeReadNow(uint8_t* buffer, uint32_t lsn, int32_t)
{
  if (lsn == 16 && g_fake.sector16_fails)
  {
    g_fake.reads_of_16++;
    return -1;
  }
  if (!g_fake.iso || (lsn + 1) * 2048 > g_fake.iso->size())
    return -1;
  std::memcpy(buffer, IsoSector(*g_fake.iso, lsn), 2048);
  return 0;
}

int32_t FakeLayers(int32_t* dual_type, uint32_t* layer1_start)
{
  *dual_type = g_fake.dual_type;
  *layer1_start = 1000;
  return 0;
}

int32_t FakeDiscType()
{
  return g_fake.disc_type;
}

int32_t FakeTray()
{
  return g_fake.tray;
}

const CdvdSourceApi kFakeSource = {
  [] {}, [](std::string, Error*) { return true; }, [](ProgressCallback*, Error*) { return true; },
  [](uint32_t, int32_t) { return -1; }, [](uint8_t*) { return -1; }, [](uint32_t, CdvdSubchannelQ*) { return -1; },
  FakeTrackRange, FakeTrack, [](uint8_t*) { return -1; }, FakeDiscType, FakeTray, [] { return 0; }, [] { return 0; },
  [](void (*)()) {}, FakeReadNow, FakeLayers,
};

class RecordingProgress final : public NullProgressCallbacks
{
public:
  void SetCaption(const char* caption) override { this->caption = caption; }
  void SetStatusLine(const char* status) override { this->status = status; }
  std::string caption;
  std::string status;
};

} // namespace

TEST(CdvdSource, SelectingClosesTheOldSourceAndOpensNothing)
{
  EXPECT_EQ(cdvdActiveSource, nullptr);
  EXPECT_EQ(cdvdActiveSourceType(), CdvdSourceType::NoDisc);
  cdvdCloseSource(); // nothing selected: nothing to close

  ASSERT_TRUE(Open(CdvdFixture("cd.iso")));
  EXPECT_EQ(cdvdActiveSource, &isoSourceApi);
  EXPECT_NE(isoSourceImage.reader(), nullptr);
  EXPECT_EQ(cdvdDetectDiscType(), CdvdDiscPs2Cd);

  cdvdSelectSource(CdvdSourceType::NoDisc);
  EXPECT_EQ(isoSourceImage.reader(), nullptr);
  EXPECT_EQ(cdvdActiveSource, &noDiscSourceApi);
  EXPECT_EQ(cdvdDetectDiscType(), CdvdDiscNone); // detected again, from the new source
  EXPECT_TRUE(cdvdOpenSource(nullptr));
  uint8_t sector[2352];
  EXPECT_EQ(cdvdReadSectorBlocking(sector, 16, CdvdSectorUser), -1);

  // A host without optical drives.
  cdrom::ScriptedHost no_drives;
  cdrom::SetHost(&no_drives);
  cdvdSelectSource(CdvdSourceType::Disc);
  Error error;
  EXPECT_FALSE(cdvdOpenSource(&error));
  EXPECT_EQ(error.description, "Failed to get drive for ");
  EXPECT_FALSE(cdvdPrecacheSource(nullptr, &error));
  EXPECT_EQ(error.description, "Precaching is not supported for discs.");
  cdrom::SetHost(nullptr);
}

TEST(CdvdSource, PathsLockAndOpenFailures)
{
  cdvdSetSourcePath(CdvdSourceType::Iso, "/games/a.iso");
  cdvdSetSourcePath(CdvdSourceType::Disc, "/dev/sr0");
  EXPECT_EQ(cdvdSourcePath(CdvdSourceType::Iso), "/games/a.iso");
  EXPECT_EQ(cdvdSourcePath(CdvdSourceType::Disc), "/dev/sr0");
  cdvdClearSourcePaths();
  EXPECT_EQ(cdvdSourcePath(CdvdSourceType::Iso), "");

  // Only a removable drive queues the warning; the path is stored either way.
  ImGuiManager::Internal::TakePostedOSDMessages();
  cdvdSetSourcePath(CdvdSourceType::Iso, CdvdFixture("cd.iso"));
  EXPECT_TRUE(ImGuiManager::Internal::TakePostedOSDMessages().empty());

  Error error;
  ASSERT_TRUE(cdvdTryLockSystem(&error));
  EXPECT_FALSE(cdvdTryLockSystem(&error));
  EXPECT_EQ(error.description, "The CDVD system is currently in use.");
  cdvdUnlockSystem();
  EXPECT_TRUE(cdvdTryLockSystem(nullptr));
  cdvdUnlockSystem();

  EXPECT_FALSE(Open("", &error));
  EXPECT_EQ(error.description, "No filename specified.");
  EXPECT_FALSE(Open("/nonexistent/game.iso", &error));
  EXPECT_NE(error.description.find("No such file or directory"), std::string::npos) << error.description;
}

TEST(CdvdSource, DiscTypesOfImages)
{
  CdvdScratch scratch;
  const struct
  {
    const char* name;
    std::string path;
    int32_t type;
  } kCases[] = {
    {"PS2 CD", CdvdFixture("cd.iso"), CdvdDiscPs2Cd},
    {"PS2 CD, raw sectors", CdvdFixture("cd-mode2.bin"), CdvdDiscPs2Cd},
    {"PS2 CD, raw mode 1 sectors", CdvdFixture("cd-mode1.bin"), CdvdDiscPs2Cd},
    // Small images are CDs to the detection whatever their root folder's size.
    {"small PS2 image with a large root", CdvdFixture("dvd.iso"), CdvdDiscPs2Cd},
    {"PS1 CD", CdvdFixture("ps1.iso"), CdvdDiscPs1Cd},
    {"DVD video", CdvdFixture("video.iso"), CdvdDiscDvdVideo},
    {"data disc", CdvdFixture("plain.iso"), CdvdDiscIllegal},
    {"PS2 DVD", BigDvd(scratch, false), CdvdDiscPs2Dvd},
    {"PS2 DVD, two layers", BigDvd(scratch, true), CdvdDiscPs2Dvd},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Open(c.path));
    EXPECT_EQ(cdvdDetectDiscType(), c.type);
  }
}

TEST(CdvdSource, DetectionOfTracksTraysAndUnreadableDiscs)
{
  const std::vector<uint8_t>& cd = CdvdFixtureBytes("cd.iso");
  const std::vector<uint8_t>& ps1 = CdvdFixtureBytes("ps1.iso");
  const struct
  {
    const char* name;
    FakeDisc disc;
    int32_t type;
  } kCases[] = {
    {"audio only", {{0x01, 0x01}, 600}, CdvdDiscAudioCd},
    {"PS2 CD with an audio track", {{0x61, 0x01}, uint32_t(cd.size() / 2048) + 300, &cd}, CdvdDiscPs2CdAudio},
    {"PS1 CD with an audio track", {{0x61, 0x01}, uint32_t(ps1.size() / 2048) + 300, &ps1}, CdvdDiscPs1CdAudio},
    {"DVD, one layer", {{0x41}, 500000, nullptr}, CdvdDiscIllegal},
    {"tray open", {{0x41}, 4608, &cd, false, 0, 1}, CdvdDiscNone},
    {"no disc", {{0x41}, 4608, &cd, false, 0, 0, CdvdDiscNone}, CdvdDiscNone},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    g_fake = c.disc;
    cdvdActiveSource = &kFakeSource;
    cdvdResetDiscTypeCache();
    EXPECT_EQ(cdvdDetectDiscType(), c.type);
  }

  // Sector 16 unreadable on a single data track: no file system to name the content.
  g_fake = FakeDisc{{0x41}, 600, nullptr, true};
  cdvdResetDiscTypeCache();
  EXPECT_EQ(cdvdDetectDiscType(), CdvdDiscIllegal);
  EXPECT_GE(g_fake.reads_of_16, 1);

  // A known type is remembered until the cache is reset.
  g_fake = FakeDisc{{0x01}, 600};
  cdvdResetDiscTypeCache();
  EXPECT_EQ(cdvdDetectDiscType(), CdvdDiscAudioCd);
  g_fake.tray = 1;
  EXPECT_EQ(cdvdDetectDiscType(), CdvdDiscAudioCd);
  cdvdResetDiscTypeCache();
  EXPECT_EQ(cdvdDetectDiscType(), CdvdDiscNone);
}

TEST(CdvdSource, ImageSourceSynthesisesTracksTocAndSubchannel)
{
  CdvdScratch scratch;
  const std::vector<uint8_t>& cd = CdvdFixtureBytes("cd.iso");
  ASSERT_TRUE(Open(scratch.Write("1000.iso", std::vector<uint8_t>(cd.begin(), cd.begin() + 1000 * 2048))));
  CdvdTrackRange range{};
  CdvdTrackInfo track{};
  EXPECT_EQ(cdvdActiveSource->queryTrackRange(&range), 0);
  EXPECT_EQ(range.first, 1);
  EXPECT_EQ(range.last, 1);
  EXPECT_EQ(cdvdActiveSource->queryTrack(0, &track), 0);
  EXPECT_EQ(track.start_sector, 1000u);
  EXPECT_EQ(cdvdActiveSource->queryTrack(1, &track), 0);
  EXPECT_EQ(track.start_sector, 0u);
  EXPECT_EQ(track.type, 0x41);

  uint8_t toc[2048];
  ASSERT_EQ(cdvdActiveSource->readToc(toc), 0);
  std::vector<uint8_t> expected(1024, 0);
  expected[0] = 0x41;
  expected[2] = 0xA0;
  expected[7] = 0x01;
  expected[12] = 0xA1;
  expected[17] = 0x01;
  expected[22] = 0xA2;
  expected[27] = 0x00; // lead-out 00:15:25
  expected[28] = 0x15;
  expected[29] = 0x25;
  expected[40] = 0x41;
  expected[42] = 0x01;
  expected[48] = 0x02;
  EXPECT_EQ(std::vector<uint8_t>(toc, toc + 1024), expected);

  CdvdSubchannelQ q;
  ASSERT_EQ(cdvdActiveSource->readSubchannelQ(4350, &q), 0);
  const uint8_t kQ[10] = {0x14, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00};
  EXPECT_EQ(std::memcmp(q.bytes, kQ, 10), 0);

  int32_t dual = -1;
  uint32_t start = 0;
  EXPECT_EQ(cdvdActiveSource->queryLayers(&dual, &start), 0);
  EXPECT_EQ(dual, 0);
  EXPECT_EQ(start, 1000u);

  // A negative sector counts from the end.
  uint8_t sector[2352];
  ASSERT_EQ(cdvdActiveSource->readSectorNow(sector, static_cast<uint32_t>(-1), CdvdSectorUser), 0);
  EXPECT_EQ(std::memcmp(sector, IsoSector(cd, 999), 2048), 0);
  EXPECT_EQ(cdvdActiveSource->readSectorNow(sector, 1000, CdvdSectorUser), -1);
}

TEST(CdvdSource, DualLayerImagesReportTheirSecondLayer)
{
  CdvdScratch scratch;
  uint32_t layer0;
  std::memcpy(&layer0, CdvdFixtureBytes("dvd.iso").data() + 16 * 2048 + 80, 4);
  const struct
  {
    bool dual;
    uint8_t header[6];
    uint8_t layout[8];
    uint32_t end;
  } kCases[] = {
    {false, {0x04, 0x02, 0xF2, 0x00, 0x86, 0x72}, {0x01, 0x02, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00}, 500000 + 0x2FFFF},
    {true, {0x24, 0x02, 0xF2, 0x00, 0x41, 0x95}, {0x01, 0x02, 0x21, 0x10, 0x00, 0x03, 0x00, 0x00}, layer0 + 0x2FFFF},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.dual);
    LogRecorder log;
    ASSERT_TRUE(Open(BigDvd(scratch, c.dual)));
    int32_t dual = -1;
    uint32_t start = 0;
    ASSERT_EQ(cdvdActiveSource->queryLayers(&dual, &start), 0);
    EXPECT_EQ(dual, c.dual ? 1 : 0);
    EXPECT_EQ(start, c.dual ? layer0 : 500000u);
    uint8_t toc[2048];
    ASSERT_EQ(cdvdActiveSource->readToc(toc), 0);
    EXPECT_EQ(std::memcmp(toc, c.header, 6), 0);
    EXPECT_EQ(std::memcmp(toc + 12, c.layout, 8), 0);
    const uint8_t end[4] = {uint8_t(c.end >> 24), uint8_t(c.end >> 16), uint8_t(c.end >> 8), uint8_t(c.end)};
    EXPECT_EQ(std::memcmp(toc + 20, end, 4), 0);
    EXPECT_EQ(log.Text().find("second layer found at sector") != std::string::npos, c.dual);
  }

  // An image whose layer 0 fills it is single-layer and says nothing about a second layer.
  LogRecorder log;
  ASSERT_TRUE(Open(CdvdFixture("dvd.iso")));
  int32_t dual = -1;
  uint32_t start = 0;
  cdvdActiveSource->queryLayers(&dual, &start);
  EXPECT_EQ(dual, 0);
  EXPECT_EQ(log.Text().find("layer1"), std::string::npos);
}

TEST(CdvdSource, OpeningWithDumpingOnRecordsTheSectorsRead)
{
  CdvdScratch scratch;
  g_emulator_config.CdvdDumpBlocks = true;
  g_emulator_config.BlockDumpSaveDirectory = scratch.File("dumps");
  std::filesystem::create_directories(g_emulator_config.BlockDumpSaveDirectory);
  const std::vector<uint8_t>& cd = CdvdFixtureBytes("cd.iso");
  ASSERT_TRUE(Open(scratch.Copy("cd.iso", "My Game.iso")));
  ASSERT_TRUE(cdvdBlockDumpFile.IsOpen());
  EXPECT_EQ(cdvdBlockDumpFile.GetBlockSize(), 2448u); // a CD keeps whole sectors

  const auto messages = ImGuiManager::Internal::TakePostedOSDMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().key, "BlockDumpCreate");

  uint8_t sector[2352];
  for (uint32_t lsn : {16u, 17u, 300u, 16u})
    ASSERT_EQ(cdvdReadSectorBlocking(sector, lsn, CdvdSectorUser), 0);
  for (uint32_t lsn : {301u, 302u})
  {
    ASSERT_EQ(cdvdStartSectorRead(lsn, CdvdSectorRaw), 0);
    ASSERT_EQ(cdvdGetReadSector(sector), 0);
  }
  cdvdCloseSource();
  EXPECT_FALSE(cdvdBlockDumpFile.IsOpen());

  std::vector<std::filesystem::path> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(g_emulator_config.BlockDumpSaveDirectory))
    dumps.push_back(entry.path());
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(std::regex_match(dumps[0].filename().string(),
                               std::regex(R"(My Game \(\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}\)\.dump)")))
    << dumps[0];
  const std::vector<uint8_t> dump = ReadFileBytes(dumps[0].string());
  EXPECT_EQ(dump.size(), 16 + 5 * (4 + 2448));

  // The dump is a disc image of the sectors read.
  g_emulator_config.CdvdDumpBlocks = false;
  ASSERT_TRUE(Open(dumps[0].string()));
  for (uint32_t lsn : {16u, 17u, 300u, 301u, 302u})
  {
    ASSERT_EQ(cdvdReadSectorBlocking(sector, lsn, CdvdSectorUser), 0) << lsn;
    EXPECT_EQ(std::memcmp(sector, IsoSector(cd, lsn), 2048), 0) << lsn;
  }
  EXPECT_EQ(cdvdReadSectorBlocking(sector, 18, CdvdSectorUser), -1);
}

TEST(CdvdSource, PrecachingGoesThroughTheImageReader)
{
  CdvdScratch scratch;
  const std::string path = scratch.Copy("cd.iso", "cd.iso");
  ASSERT_TRUE(Open(path));
  RecordingProgress progress;
  Error error;
  ASSERT_TRUE(cdvdPrecacheSource(&progress, &error)) << error.description;
  EXPECT_EQ(progress.caption, "Precaching CDVD");
  EXPECT_EQ(progress.status, "Precaching cd.iso...");
  std::filesystem::remove(path);
  uint8_t sector[2352];
  ASSERT_EQ(cdvdReadSectorBlocking(sector, 4000, CdvdSectorUser), 0);
  EXPECT_EQ(std::memcmp(sector, IsoSector(CdvdFixtureBytes("cd.iso"), 4000), 2048), 0);

  CdvdBaseSettings().SetStringValue("EmuCore", "GzipIsoIndexTemplate", (scratch.path() / "$(f).idx").c_str());
  ASSERT_TRUE(Open(CdvdFixture("cd.iso.gz")));
  EXPECT_FALSE(cdvdPrecacheSource(&progress, &error));
  EXPECT_EQ(error.description, "Precaching is not supported for this file format.");
}
