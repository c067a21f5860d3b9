// The cover downloader pop-up over the game list window, its worker against the game list tests'
// cover server on 127.0.0.1: the Start button's rule, Stop and Close joining a worker held up by a
// trickling reply, Start after a finished run, the failure toast, and the cover cache emptied
// after every run so that new covers show in their tiles.
#include "GameListWindowFixture.h"
#include "vemux/GameList/CoverServer.h"

#include "common/Eventually.h"
#include "vemux/ImGui/ImGuiFullscreenState.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using FullscreenUI::Internal::CoverDownloaderStatus;
using FullscreenUI::Internal::State;

constexpr const char* kPopup = "\xEF\x80\x99 Cover Downloader";
constexpr const char* kStart = "\xEF\x81\x8B Start";
constexpr const char* kStop = "\xEF\x81\x8D Stop";
constexpr const char* kClose = "\xEF\x80\x8D Close";
constexpr const char* kUseTitles = "\xEF\x95\xB3 Use Title File Names";

class CoverDownloaderTest : public GameListWindowTest
{
protected:
  CoverDownloaderTest() : server(dir.File("requests.log"))
  {
    GameList::Entry entry;
    entry.path = dir.File("game.iso");
    entry.serial = "SLUS-12345";
    entry.title = "Game";
    Add(entry);
    FullscreenUI::OpenCoverDownloader();
    RunFrame(screen);
  }

  static void SetText(const std::string& text)
  {
    std::memset(FullscreenUI::Internal::CoverDownloaderText(), 0, 4096);
    std::memcpy(FullscreenUI::Internal::CoverDownloaderText(), text.data(), text.size());
  }

  void Press(const char* button) { AcceptItem(screen, kPopup, button); }

  // Starts a run over the templates and, for a run that ends by itself, waits for its end and
  // the frame that takes its results.
  void Run(const std::string& text, bool wait = true)
  {
    SetText(text);
    Press(kStart);
    ASSERT_TRUE(FullscreenUI::Internal::CoverDownloaderHasWorker());
    if (!wait)
      return;
    ASSERT_TRUE(Eventually([] { return !CoverDownloaderStatus().running; }));
    RunFrame(screen);
  }

  // Presses Start; whether a worker started.
  bool StartStarts()
  {
    Press(kStart);
    return FullscreenUI::Internal::CoverDownloaderHasWorker();
  }

  const GameList::Entry* Entry() { return GameList::EntryAt(0); }

  CoverServer server;
};

TEST_F(CoverDownloaderTest, StartNeedsATemplateLine)
{
  EXPECT_FALSE(StartStarts()) << "empty";
  SetText("  \n\t\n \n");
  EXPECT_FALSE(StartStarts()) << "blank lines";
  SetText("\n  " + server.Url("/missing/${serial}.png") + "  \n");
  EXPECT_TRUE(StartStarts());
  ASSERT_TRUE(Eventually([] { return !CoverDownloaderStatus().running; }));
  EXPECT_EQ(server.Requests().size(), 1u) << "the one line, trimmed";
}

TEST_F(CoverDownloaderTest, StopAndCloseJoinAWorkerHeldUpByATrickle)
{
  for (const char* how : {kStop, kClose})
  {
    SCOPED_TRACE(how);
    if (how == kClose)
      Press(kUseTitles);
    EXPECT_EQ(FullscreenUI::Internal::CoverDownloaderUseTitles(), how == kClose);
    Run(server.Url("/trickle/${serial}.png"), false);
    ASSERT_EQ(server.Event(), "trickling");
    RunFrame(screen);
    EXPECT_TRUE(CoverDownloaderStatus().running);
    const auto pressed = std::chrono::steady_clock::now();
    Press(how);
    // The trickle lasts 100 s; the bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(20));
    EXPECT_FALSE(FullscreenUI::Internal::CoverDownloaderHasWorker());
    EXPECT_FALSE(CoverDownloaderStatus().running);
    if (how == kStop)
    {
      EXPECT_TRUE(State().cover_downloader_open) << "Start shows again";
    }
    else
    {
      EXPECT_FALSE(State().cover_downloader_open);
      EXPECT_STREQ(FullscreenUI::Internal::CoverDownloaderText(), "");
      FullscreenUI::OpenCoverDownloader();
      RunFrame(screen);
      EXPECT_STREQ(FullscreenUI::Internal::CoverDownloaderText(), "") << "an empty box on reopening";
      EXPECT_FALSE(FullscreenUI::Internal::CoverDownloaderUseTitles()) << "and the switch off";
      EXPECT_FALSE(StartStarts());
    }
  }
}

TEST_F(CoverDownloaderTest, StartAfterAFinishedRunThatWasNotJoined)
{
  Run(server.Url("/missing/${serial}.png"));
  EXPECT_TRUE(FullscreenUI::Internal::CoverDownloaderHasWorker()) << "ended, not yet joined";
  Run(server.Url("/png/${serial}.png"));
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(EmuFolders::Covers) / "SLUS-12345.png"));
}

TEST_F(CoverDownloaderTest, OneFailureToastForAnErrorAndTheCacheEmptiedAfterEveryRun)
{
  struct Case
  {
    const char* name;
    std::string text;
    const char* toast; // "" for none
    bool cover;
  };
  const Case cases[] = {
    {"404", server.Url("/missing/${serial}.png"), "", false},
    {"refused connection", "http://127.0.0.1:1/${serial}.png", "", false},
    {"no placeholder", server.Url("/png/cover.png"), "Error: URL template must contain at least one of ${title}, "
                                                     "${filetitle}, or ${serial}.", false},
    {"a cover", server.Url("/png/${serial}.png"), "", true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto& toolkit = ImGuiFullscreen::Internal::State();
    toolkit.toast_title.clear();
    toolkit.toast_message.clear();
    // The window looked the game's cover up, and a game it does not show was looked up too: the
    // cache remembers both. Once emptied, only the window's game comes back.
    GameList::Entry unlisted;
    unlisted.path = dir.File("unlisted.iso");
    RunFrame(screen);
    EXPECT_EQ(FullscreenUI::GetGameListCover(&unlisted), nullptr);
    ASSERT_EQ(FullscreenUI::Internal::CoverCacheSize(), 2u);
    Run(c.text);
    EXPECT_EQ(toolkit.toast_title, *c.toast ? "Download Failed" : "");
    EXPECT_EQ(toolkit.toast_message, c.toast);
    RunFrame(screen);
    EXPECT_EQ(FullscreenUI::Internal::CoverCacheSize(), 1u) << "emptied on the GS thread";
    const GameList::ListLock lock = GameList::AcquireListLock();
    EXPECT_EQ(FullscreenUI::GetGameListCover(Entry()) != nullptr, c.cover) << "the tile's cover";
  }
}

} // namespace
