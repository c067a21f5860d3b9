#include "GameListTestSupport.h"

#include "CoverServer.h"

#include "common/LogRecorder.h"
#include "common/ProgressCallback.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListCovers.h"
#include "vemux/GameList/GameListInternal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

class RecordingProgress final : public NullProgressCallbacks
{
public:
  bool WasCancelRequested() const override { return cancel.load(); }
  void SetStatusLine(const char* status) override { statuses.push_back(status); }
  void SetStepCount(uint32_t count) override { step_count = count; }
  void AdvanceStep() override { steps++; }
  void ReportError(const char* message) override { errors.push_back(message); }

  std::atomic<bool> cancel{false};
  std::vector<std::string> statuses;
  std::vector<std::string> errors;
  uint32_t step_count = 0;
  uint32_t steps = 0;
};

std::string Lower(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class GameListCovers : public GameListTest
{
public:
  void TearDown() override
  {
    GameList::Internal::SetCoverDownloadTimeout(0.0f);
    GameListTest::TearDown();
  }

  void ListOne(const std::string& serial, const std::string& title)
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    GameList::Internal::Entries().clear();
    GameList::Entry entry;
    entry.path = "/games/Talvoro Disc.iso";
    entry.serial = serial;
    entry.title = title;
    GameList::Internal::Entries().push_back(entry);
  }

  std::vector<std::string> StoredCovers() const
  {
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(EmuFolders::Covers))
      names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  void ClearCovers() const
  {
    std::filesystem::remove_all(EmuFolders::Covers);
    std::filesystem::create_directory(EmuFolders::Covers);
  }
};

TEST_F(GameListCovers, CoversAreFoundByExtensionFirstThenByName)
{
  ListOne("SLUS-29917", "A/B: C");
  const GameList::ListLock lock = GameList::AcquireListLock();
  const GameList::Entry* entry = GameList::EntryAt(0);
  EXPECT_EQ(GameList::CoverImagePathForEntry(entry), "");

  WriteBytes(Covers("SLUS-29917.png"), "png");
  EXPECT_EQ(GameList::CoverImagePathForEntry(entry), Covers("SLUS-29917.png"));
  // The title is cleaned of its slash and colon; ".jpg" goes before ".png" whatever the name.
  WriteBytes(Covers("A_B_ C.jpg"), "jpg");
  EXPECT_EQ(GameList::CoverImagePathForEntry(entry), Covers("A_B_ C.jpg"));
  // The file title goes before the others.
  WriteBytes(Covers("Talvoro Disc.jpg"), "jpg");
  EXPECT_EQ(GameList::CoverImagePathForEntry(entry), Covers("Talvoro Disc.jpg"));

  // New covers: an existing one of the same extension is replaced; else named after the serial
  // or the cleaned title.
  EXPECT_EQ(GameList::NewCoverImagePathForEntry(entry, "cover.jpg", true), Covers("Talvoro Disc.jpg"));
  EXPECT_EQ(GameList::NewCoverImagePathForEntry(entry, "x.y.webp", true), Covers("SLUS-29917.webp"));
  EXPECT_EQ(GameList::NewCoverImagePathForEntry(entry, "cover.png", false), Covers("A_B_ C.png"));
  EXPECT_EQ(GameList::NewCoverImagePathForEntry(entry, "noextension", true), "");
}

TEST_F(GameListCovers, ACoverIsNeverNamedAfterANameTheEntryLacks)
{
  ListOne("", "");
  const GameList::ListLock lock = GameList::AcquireListLock();
  LogRecorder log;
  EXPECT_EQ(GameList::NewCoverImagePathForEntry(GameList::EntryAt(0), "cover.jpg", true), "");
  EXPECT_EQ(GameList::NewCoverImagePathForEntry(GameList::EntryAt(0), "cover.jpg", false), "");
  EXPECT_NE(log.Text().find("Not storing a cover for '/games/Talvoro Disc.iso'"), std::string::npos);
}

TEST_F(GameListCovers, EachResponseIsStoredUnderItsExtensionOrNotAtAll)
{
  CoverServer server(Scratch("requests.log"));
  const struct
  {
    const char* name;
    const char* path;
    const char* host;
    bool use_serial;
    const char* serial;
    const char* stored; // "" for nothing
  } kCases[] = {
    {"image/png for a .jpg address", "/png/${serial}.jpg", "127.0.0.1", true, "SLUS-29917", "SLUS-29917.png"},
    {"image/gif", "/gif/${serial}.jpg", "127.0.0.1", true, "SLUS-29917", "SLUS-29917.gif"},
    {"no type, a dot after the first slash", "/notype/${serial}.webp", "127.0.0.1", true, "SLUS-29917",
     "SLUS-29917.webp"},
    {"no type, no dot after the first slash", "/notype/${serial}", "localhost", true, "SLUS-29917", "SLUS-29917.jpg"},
    {"named after the title", "/png/${serial}", "127.0.0.1", false, "SLUS-29917", "A_B_ C.png"},
    // Stored as it came; the toolkit shows its placeholder for a picture that does not decode.
    {"a PNG that does not decode", "/badpng/${serial}.png", "127.0.0.1", true, "SLUS-29917", "SLUS-29917.png"},
    {"404", "/missing/${serial}.png", "127.0.0.1", true, "SLUS-29917", ""},
    {"empty body", "/empty/${serial}.png", "127.0.0.1", true, "SLUS-29917", ""},
    {"40 MiB body", "/huge/${serial}.png", "127.0.0.1", true, "SLUS-29917", ""},
    {"cut short of its length", "/short/${serial}.png", "127.0.0.1", true, "SLUS-29917", ""},
    {"stalls past the time-out", "/stall/${serial}.png", "127.0.0.1", true, "SLUS-29917", ""},
    {"serial names without a serial", "/png/${title}.png", "127.0.0.1", true, "", ""},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    ClearCovers();
    ListOne(c.serial, "A/B: C");
    // Only the stalling reply waits for a time-out, shortened to a second.
    GameList::Internal::SetCoverDownloadTimeout(std::string(c.path).rfind("/stall/", 0) == 0 ? 1.0f : 0.0f);
    RecordingProgress progress;
    std::vector<std::string> saved;
    ASSERT_TRUE(GameList::DownloadCovers({server.Url(c.path, c.host)}, c.use_serial, &progress,
                                         [&saved](const GameList::Entry*, const std::string& path) { saved.push_back(path); }));
    EXPECT_EQ(progress.step_count, 1u);
    EXPECT_EQ(progress.steps, 1u);
    EXPECT_EQ(progress.statuses, std::vector<std::string>{std::string("Downloading cover for A/B: C [") + c.serial + "]..."});
    if (*c.stored)
    {
      EXPECT_EQ(StoredCovers(), std::vector<std::string>{c.stored});
      EXPECT_EQ(saved, std::vector<std::string>{Covers(c.stored)});
      EXPECT_EQ(ReadBytes(Covers(c.stored)).empty(), false);
      if (std::string(c.path).rfind("/badpng/", 0) == 0)
      {
        EXPECT_EQ(ReadBytes(Covers(c.stored)), "this is not a png picture");
      }
    }
    else
    {
      EXPECT_TRUE(StoredCovers().empty());
      EXPECT_TRUE(saved.empty());
    }
  }
}

TEST_F(GameListCovers, PlaceholdersArePercentEncodedAndEveryEntryWithoutACoverIsAsked)
{
  CoverServer server(Scratch("requests.log"));
  ListOne("SLUS-29917", "A/B: C \xc3\xa9~_.-");
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    GameList::Entry covered;
    covered.path = "/games/covered.iso";
    covered.serial = "SLUS-00001";
    GameList::Internal::Entries().push_back(covered);
  }
  WriteBytes(Covers("SLUS-00001.jpg"), "has one");
  RecordingProgress progress;
  ASSERT_TRUE(GameList::DownloadCovers(
    {server.Url("/missing/fixed"), server.Url("/missing/${title}/${filetitle}/${serial}")}, true, &progress, {}));
  EXPECT_EQ(progress.step_count, 2u);
  const std::vector<std::vector<std::string>> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0][0], "/missing/fixed");
  EXPECT_EQ(requests[1][1], "/missing/A/B: C \xc3\xa9~_.-/Talvoro Disc/SLUS-29917");
  // As urllib.parse.quote(safe='') encodes each value (hex digits in either case): the title's
  // slash too.
  EXPECT_EQ(Lower(requests[1][0]), Lower(requests[1][2]));
  EXPECT_EQ(Lower(requests[1][0]).rfind("/missing/a%2fb%3a%20c%20%c3%a9~_.-/", 0), 0u);
}

TEST_F(GameListCovers, NothingToDownloadIsReportedBeforeAnyRequest)
{
  RecordingProgress progress;
  EXPECT_FALSE(GameList::DownloadCovers({"http://127.0.0.1/x"}, true, &progress, {}));
  EXPECT_FALSE(GameList::DownloadCovers({"http://127.0.0.1/${serial}"}, true, &progress, {}));
  ListOne("SLUS-29917", "Talvoro");
  WriteBytes(Covers("SLUS-29917.jpg"), "has one");
  EXPECT_FALSE(GameList::DownloadCovers({"http://127.0.0.1/${serial}"}, true, &progress, {}));
  EmuFolders::Covers = (dir.path() / "no" / "covers").string();
  EXPECT_FALSE(GameList::DownloadCovers({"http://127.0.0.1/${serial}"}, true, &progress, {}));
  EXPECT_FALSE(GameList::DownloadCovers({"http://127.0.0.1/${serial}"}, true, nullptr, {}));
  EXPECT_EQ(progress.errors,
            (std::vector<std::string>{"URL template must contain at least one of ${title}, ${filetitle}, or ${serial}.",
                                      "No URLs to download enumerated.", "No URLs to download enumerated.",
                                      "Failed to create covers directory: " + EmuFolders::Covers}));
}

TEST_F(GameListCovers, ACancelAbandonsATricklingDownloadAtOnce)
{
  CoverServer server(Scratch("requests.log"));
  ListOne("SLUS-29917", "Talvoro");
  RecordingProgress progress;
  std::chrono::steady_clock::time_point cancelled;
  std::thread canceller([&] {
    EXPECT_EQ(server.Event(), "trickling");
    cancelled = std::chrono::steady_clock::now();
    progress.cancel = true;
  });
  EXPECT_TRUE(GameList::DownloadCovers({server.Url("/trickle/${serial}.png"), server.Url("/png/${serial}.png")}, true,
                                       &progress, {}));
  const auto returned = std::chrono::steady_clock::now();
  canceller.join();
  // The trickle lasts 100 s; a run that ignored the cancel would wait for all of it. The bound
  // leaves room for a loaded machine.
  EXPECT_LT(returned - cancelled, std::chrono::seconds(20));
  EXPECT_EQ(progress.steps, 0u);
  EXPECT_TRUE(StoredCovers().empty());
  EXPECT_EQ(server.Requests().size(), 1u) << "the next pair is not started";
}

} // namespace
