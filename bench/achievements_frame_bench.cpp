// The achievements glue's per-field work (Achievements::FrameUpdate) with a scripted game of 1,000
// four-condition achievements, 50 leaderboards and rich presence over 32 MiB of guest RAM, against
// the kit's own frame processing with a bare copying read callback, in the same run. Reports the
// glue's time per field, its share of a 59.94 Hz field ("field_share") and glue / bare ("ratio").
#include "common/HTTPDownloader.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/Achievements/AchievementsState.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/VM/VMManager.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kAchievements = 1000;
constexpr int kLeaderboards = 50;
constexpr int kFields = 600;
constexpr double kFieldMilliseconds = 1000.0 / 59.94;

std::string PatchJson()
{
  std::string achievements, leaderboards;
  for (int i = 0; i < kAchievements; i++)
  {
    const unsigned a = 0x10000u + static_cast<unsigned>(i) * 16u;
    achievements += fmt::format(
        R"({}{{"ID":{},"MemAddr":"0xH{:06x}=1_0xH{:06x}=2_0xX{:06x}>100_0xH{:06x}!=5","Title":"A{}","Description":"d",)"
        R"("Points":1,"Author":"a","Modified":1,"Created":1,"BadgeName":"{:05}","Flags":3}})",
        i ? "," : "", 1000 + i, a, a + 1, a + 4, a + 8, i, i);
  }
  for (int i = 0; i < kLeaderboards; i++)
  {
    const unsigned a = 0x20000u + static_cast<unsigned>(i) * 16u;
    leaderboards += fmt::format(
        R"({}{{"ID":{},"Mem":"STA:0xH{:06x}=1::CAN:0xH{:06x}=1::SUB:0xH{:06x}=1::VAL:0xX{:06x}","Format":"SCORE",)"
        R"("Title":"L{}","Description":"d","Hidden":false}})",
        i ? "," : "", 5000 + i, a, a + 1, a + 2, a + 4, i);
  }
  return fmt::format(R"({{"Success":true,"PatchData":{{"ID":7001,"Title":"Bench","ConsoleID":21,"ImageIcon":"",)"
                     R"("RichPresencePatch":"Display:\nCount @Number(0xH001000)\n\nFormat:Number\nFormatType=VALUE\n",)"
                     R"("Achievements":[{}],"Leaderboards":[{}]}}}})",
                     achievements, leaderboards);
}

// A service that answers at once, from memory.
void AnswerAtOnce(const rc_api_request_t* request, rc_client_server_callback_t callback, void* data, rc_client_t*)
{
  static const std::string patch = PatchJson();
  const std::string post = request->post_data ? request->post_data : "";
  std::string body = R"({"Success":true})";
  if (post.find("r=login2") != std::string::npos)
    body = R"({"Success":true,"User":"bench","Token":"t","Score":0,"SoftcoreScore":0,"Messages":0,"Permissions":1})";
  else if (post.find("r=gameid") != std::string::npos)
    body = R"({"Success":true,"GameID":7001})";
  else if (post.find("r=patch") != std::string::npos)
    body = patch;
  else if (post.find("r=startsession") != std::string::npos)
    body = R"({"Success":true,"Unlocks":[],"HardcoreUnlocks":[],"ServerNow":1700000000})";
  rc_api_server_response_t response{body.c_str(), body.size(), 200};
  callback(&response, data);
}

void Ignore(int, const char*, rc_client_t*, void*) {}

uint32_t CopyRead(uint32_t address, uint8_t* buffer, uint32_t size, rc_client_t*)
{
  if (uint64_t{address} + size > eeRamSize)
    return 0;
  std::memcpy(buffer, eeMemBase + address, size);
  return size;
}

rc_client_t* LoadedClient(rc_client_read_memory_func_t read)
{
  rc_client_t* client = rc_client_create(read, AnswerAtOnce);
  rc_client_set_hardcore_enabled(client, 0);
  rc_client_begin_login_with_token(client, "bench", "t", Ignore, nullptr);
  rc_client_begin_load_game(client, "0123456789abcdef0123456789abcdef", Ignore, nullptr);
  return client;
}

void BM_FrameUpdateAgainstBareKit(benchmark::State& state)
{
  std::unique_ptr<uint8_t[]> memory(new uint8_t[kEeScratchpadOffset + 0x4000]());
  eeMemBase = memory.get();
  eeRamSize = 32u << 20;
  VMManager::Internal::CurrentRunningElf().entry_reached = true;
  VMManager::Internal::SetRunningCRC(0x12345678);

  g_achievements_http_downloader = HTTPDownloader::Instantiate("bench");
  g_achievements_client = LoadedClient(Achievements::ClientReadMemory);
  rc_client_set_event_handler(g_achievements_client, Achievements::ClientEventHandler);
  g_achievements_has_rich_presence = true;
  rc_client_t* bare = LoadedClient(CopyRead);

  if (!rc_client_is_game_loaded(g_achievements_client) || !rc_client_is_game_loaded(bare))
  {
    state.SkipWithError("the scripted game did not load");
    return;
  }
  std::vector<double> glue_times, bare_times;
  for (auto _ : state)
  {
    bare_times.push_back(Milliseconds([&] {
      for (int i = 0; i < kFields; i++)
      {
        eeMemBase[0x1000] = static_cast<uint8_t>(i);
        rc_client_do_frame(bare);
      }
    }));
    glue_times.push_back(Milliseconds([] {
      for (int i = 0; i < kFields; i++)
      {
        eeMemBase[0x1000] = static_cast<uint8_t>(i);
        Achievements::FrameUpdate();
      }
    }));
  }
  const double glue_ms = Median(glue_times), bare_ms = Median(bare_times);
  state.counters["glue_ms_per_field"] = glue_ms / kFields;
  state.counters["field_share"] = glue_ms / kFields / kFieldMilliseconds;
  state.counters["ratio"] = glue_ms / bare_ms;

  rc_client_destroy(bare);
  rc_client_destroy(g_achievements_client.exchange(nullptr));
  g_achievements_http_downloader.reset();
  eeMemBase = nullptr;
}

} // namespace

BENCHMARK(BM_FrameUpdateAgainstBareKit)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
