#pragma once

#include "Eventually.h"
#include "ScratchFiles.h"
#include "TestPaths.h"

#include "common/HTTPDownloader.h"
#include "common/MemorySettingsInterface.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/ImGui/ImGuiFullscreenState.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/VM/VMManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// The achievements' sounds play into SDL's silent output: probing the machine's sound devices, and
// the thread with which SDL then watches them, cost a program seconds of processor time under
// ThreadSanitizer. Set before main, while no other thread reads the environment.
inline const bool kSilentSounds = setenv("SDL_AUDIODRIVER", "dummy", 0) == 0;

// The local achievements service (achievements_server.py), run as a child process for the life of
// the object. The scenario file says how it answers; its log holds one JSON line per request.
class AchievementServer
{
public:
  AchievementServer()
  {
    SetScenario("{}");
    const std::string script = VEMUX_SOURCE_DIR "/tests/vemux/Achievements/achievements_server.py";
    const std::string scenario = m_dir.File("scenario.json"), log = m_dir.File("requests.log"),
                      port = m_dir.File("port");
    std::vector<std::string> args = {"/usr/bin/python3", script, scenario, log, port};
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    {
      ADD_FAILURE() << "cannot start the achievements server";
      return;
    }
    if (!Eventually([&] { return std::filesystem::exists(port); }, std::chrono::seconds(20)))
    {
      ADD_FAILURE() << "the achievements server did not start";
      return;
    }
    m_url = "http://127.0.0.1:" + ReadBytes(port);
  }
  ~AchievementServer()
  {
    if (m_pid > 0)
    {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  AchievementServer(const AchievementServer&) = delete;
  AchievementServer& operator=(const AchievementServer&) = delete;

  const std::string& Url() const { return m_url; }
  void SetScenario(const std::string& json)
  {
    const std::string temporary = m_dir.File("scenario.tmp");
    std::ofstream(temporary) << json;
    std::filesystem::rename(temporary, m_dir.File("scenario.json"));
  }
  // Lets the answers held by a "hold" entry go; false while none is held.
  bool Release() const
  {
    const int fifo = open(m_dir.File("release").c_str(), O_WRONLY | O_NONBLOCK);
    if (fifo < 0)
      return false;
    const bool written = write(fifo, "x", 1) == 1;
    close(fifo);
    return written;
  }
  // The log lines of the requests so far.
  std::vector<std::string> Requests() const
  {
    std::vector<std::string> lines;
    std::ifstream in(m_dir.File("requests.log"));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  // The log lines of requests with this "r".
  std::vector<std::string> RequestsFor(const std::string& r) const
  {
    std::vector<std::string> found;
    for (const std::string& line : Requests())
      if (line.find("\"r\": \"" + r + "\"") != std::string::npos)
        found.push_back(line);
    return found;
  }

private:
  ScratchDir m_dir;
  pid_t m_pid = -1;
  std::string m_url;
};

// The answers of a service that knows one game: "hash" 0123...; two achievements, the first met
// when the byte at 0x1000 counts to 42, a leaderboard and rich presence.
inline constexpr const char* kKnownHash = "0123456789abcdef0123456789abcdef";
inline constexpr uint32_t kCounterAddress = 0x1000;

inline std::string KnownGameScenario(const std::string& extra = "")
{
  return R"({
  "login2": {"json": {"Success": true, "User": "player", "DisplayName": "Player One", "Token": "secret-token-1",
             "Score": 120, "SoftcoreScore": 7, "Messages": 2, "Permissions": 1, "AccountType": "Registered"}},
  "gameid": {"json": {"Success": true, "GameID": 7001}},
  "patch": {"json": {"Success": true, "PatchData": {"ID": 7001, "Title": "Counting Game", "ConsoleID": 21,
            "ImageIcon": "/Images/000777.png", "ImageIconURL": "", "RichPresencePatch": "Display:\nCounting @Number(0xH1000)\n\nFormat:Number\nFormatType=VALUE\n",
            "Achievements": [
              {"ID": 101, "MemAddr": "0xH1000=42", "Title": "Forty-two", "Description": "Count to 42", "Points": 10,
               "Author": "a", "Modified": 1, "Created": 1, "BadgeName": "00101", "Flags": 3, "Type": ""},
              {"ID": 102, "MemAddr": "0xH1000=200", "Title": "Two hundred", "Description": "Count to 200", "Points": 25,
               "Author": "a", "Modified": 1, "Created": 1, "BadgeName": "00102", "Flags": 3, "Type": ""}],
            "Leaderboards": [
              {"ID": 501, "Mem": "STA:0xH1000=100::CAN:0xH1000=0::SUB:0xH1000=150::VAL:0xH1000", "Format": "SCORE",
               "Title": "Highest count", "Description": "d", "Hidden": false}]}}},
  "startsession": {"json": {"Success": true, "Unlocks": [], "HardcoreUnlocks": [], "ServerNow": 1700000000}},
  "unlocks": {"json": {"Success": true, "UserUnlocks": []}},
  "awardachievement": {"json": {"Success": true, "Score": 130, "SoftcoreScore": 7, "AchievementID": 101,
                       "AchievementsRemaining": 1}},
  "images": {"00101": "#ff0000", "00101_lock": "#404040", "000777": "#00ff00"})" +
         extra + "\n}";
}

// The EE memory block as the kit reads it: main RAM at its largest, then the scratchpad. Mapped
// anonymous, so that only the pages a test touches are made: zeroing all 128 MiB took seconds of
// processor time under ThreadSanitizer.
struct UnmapGuestMemory
{
  static constexpr size_t kSize = kEeScratchpadOffset + kEeScratchpadSize;
  void operator()(uint8_t* block) const { munmap(block, kSize); }
};
using GuestMemory = std::unique_ptr<uint8_t[], UnmapGuestMemory>;

inline GuestMemory MapGuestMemory()
{
  void* block = mmap(nullptr, UnmapGuestMemory::kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED)
  {
    ADD_FAILURE() << "cannot map the guest memory";
    return nullptr;
  }
  return GuestMemory(static_cast<uint8_t*>(block));
}

// The process has one base layer; every test here shares it.
inline MemorySettingsInterface& BaseSettings()
{
  static MemorySettingsInterface base;
  static const bool installed = [] {
    Host::Internal::SetBaseSettingsLayer(&base);
    return true;
  }();
  (void)installed;
  return base;
}

// The glue over a scratch cache folder, 32 MiB of guest RAM with the scratchpad behind it, and the
// base settings of a user of the local service. The service is switched on by Enable, as the
// settings dialog does, and off at the end.
class AchievementsTest : public testing::Test
{
protected:
  AchievementsTest()
  {
    BaseSettings().Clear();
    ImGuiManager::Internal::ClearOSDMessages();
    m_saved_cache = EmuFolders::Cache;
    m_saved_resources = EmuFolders::Resources;
    EmuFolders::Cache = m_scratch.File("cache");
    EmuFolders::Resources = m_scratch.File("resources");
    std::filesystem::create_directories(EmuFolders::Cache);
    g_emulator_config.Achievements = VemuxConfig::AchievementServiceOptions();
    m_memory = MapGuestMemory();
    eeMemBase = m_memory.get();
    eeRamSize = 32u << 20;
  }
  ~AchievementsTest() override
  {
    Disable();
    MTGS::RunQueuedGSThreadCalls();
    ImGuiFullscreen::Internal::State().notifications.clear();
    ImGuiManager::Internal::ClearOSDMessages();
    VMManager::Internal::StoreVMState(VMRunState::None);
    VMManager::Internal::ClearRunningElf();
    eeMemBase = nullptr;
    EmuFolders::Cache = m_saved_cache;
    EmuFolders::Resources = m_saved_resources;
  }

  void UseServer(const AchievementServer& server, const char* user = "player", const char* token = "secret-token-1")
  {
    BaseSettings().SetStringValue("Achievements", "Host", server.Url().c_str());
    BaseSettings().SetStringValue("Achievements", "Username", user);
    BaseSettings().SetStringValue("Achievements", "Token", token);
  }

  void Enable()
  {
    const auto previous = g_emulator_config.Achievements;
    g_emulator_config.Achievements.Enabled = true;
    Achievements::UpdateSettings(previous);
  }
  void Disable()
  {
    const auto previous = g_emulator_config.Achievements;
    g_emulator_config.Achievements.Enabled = false;
    Achievements::UpdateSettings(previous);
  }

  // Keeps the requests flowing, as the windows do, until the condition holds.
  template <typename Condition>
  bool PumpUntil(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
  {
    return Eventually(
        [&] {
          Achievements::IdleUpdate();
          const auto lock = Achievements::AcquireStateLock();
          return condition();
        },
        limit);
  }

  bool LoggedIn() { return g_achievements_client && rc_client_get_user_info(g_achievements_client) != nullptr; }

  // Loads the game known by its hash, as identification does.
  void LoadKnownGame()
  {
    {
      const auto lock = Achievements::AcquireStateLock();
      g_achievements_game_hash = kKnownHash;
      g_achievements_game_crc = 0x12345678;
      Achievements::BeginLoadGame();
    }
    ASSERT_TRUE(PumpUntil([] { return g_achievements_load_game_request == nullptr; }));
  }

  // The machine past its executable's entry point, so the kit evaluates every frame.
  void RunMachine()
  {
    VMManager::Internal::StoreVMState(VMRunState::Running);
    VMManager::Internal::CurrentRunningElf().entry_reached = true;
    VMManager::Internal::SetRunningCRC(0x12345678);
  }

  // The notifications posted so far, once the GS thread's turn has come.
  std::vector<ImGuiFullscreen::Internal::Notification> Notifications()
  {
    MTGS::RunQueuedGSThreadCalls();
    return {ImGuiFullscreen::Internal::State().notifications.begin(), ImGuiFullscreen::Internal::State().notifications.end()};
  }
  const ImGuiFullscreen::Internal::Notification* FindNotification(const std::string& key)
  {
    m_notifications = Notifications();
    for (const auto& n : m_notifications)
      if (n.key == key)
        return &n;
    return nullptr;
  }

  // The on-screen messages posted since the test began, one "key|text" line each.
  std::string OsdMessages()
  {
    for (const auto& entry : ImGuiManager::Internal::TakePostedOSDMessages())
      m_osd += entry.key + "|" + entry.text + "\n";
    return m_osd;
  }

  ScratchDir m_scratch;
  std::string m_osd;
  GuestMemory m_memory;
  std::vector<ImGuiFullscreen::Internal::Notification> m_notifications;
  std::string m_saved_cache, m_saved_resources;
};
