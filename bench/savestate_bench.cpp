// A save state of a machine with 32 MiB of EE RAM: writing the archive with zstd level 3 against
// the zstd CLI compressing the same entry bytes at level 3 ("ratio_write"), and loading the archive
// into the machine against the CLI decompressing them ("ratio_load"), each pair in the same run.
#include "vemux/EE/EeDeviceFakes.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/MemorySettingsInterface.h"
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/VM/VMLifecycle.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The GS's state as a fixed block, since no renderer runs here.
class BenchArchiveLinks : public SaveStateArchiveLinks
{
public:
  int32_t FreezeGs(FreezeAction action, FreezeBlock* block) override
  {
    if (action == FreezeAction::QuerySize)
      block->size = 4;
    else if (action == FreezeAction::Save)
      std::memcpy(block->data, "GS01", 4);
    return 0;
  }
};

// Guest-like RAM: a third of the pages zero, the rest words of a small pseudo-random program and
// table mix that compresses about as a game's memory does.
void FillRam()
{
  uint32_t seed = 0x12345678;
  for (uint32_t page = 0; page < eeRamSize / 4096; ++page)
  {
    uint32_t* words = reinterpret_cast<uint32_t*>(eeMemBase + page * 4096);
    if (page % 3 == 0)
    {
      std::memset(words, 0, 4096);
      continue;
    }
    for (uint32_t i = 0; i < 1024; ++i)
    {
      seed = seed * 1103515245u + 12345u;
      const uint32_t kind = (seed >> 28) & 3;
      words[i] = kind == 0 ? 0 : kind == 1 ? (0x24000000u | (seed & 0xFFFF)) : kind == 2 ? (seed & 0xFF) : seed;
    }
  }
}

int Run(const std::string& command)
{
  return std::system(command.c_str());
}

void BM_SaveStateWriteAndLoad(benchmark::State& state)
{
  static MemorySettingsInterface base;
  Host::Internal::SetBaseSettingsLayer(&base);
  base.SetStringValue("Filenames", "BIOS", "boot.rom");
  base.SetIntValue("EmuCore/GS", "VsyncQueueSize", 1 << 30);
  base.SetIntValue("EmuCore", "SavestateCompressionType", 2);
  base.SetIntValue("EmuCore", "SavestateCompressionRatio", 1);
  EmuFolders::Bios = BENCH_LIFECYCLE_FIXTURES;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vemux-savestate-bench";
  std::filesystem::create_directories(folder);
  const std::string archive = (folder / "state.kvs").string();
  const std::string raw = (folder / "entries.bin").string();
  VMManager::LoadSettings();

  EeGSThreadLinks gs;
  BenchArchiveLinks links;
  SaveState::SetArchiveLinks(&links);
  VMBootParameters params;
  params.start_unlimited = true;
  Error error;
  if (VMManager::Boot(params, &error) != VMBootResult::Started)
  {
    state.SkipWithError(("boot failed: " + error.description).c_str());
    return;
  }
  FillRam();
  const std::unique_ptr<StateArchiveImage> image = SaveState::CaptureMachineState(&error);
  if (!image || !FileSystem::SaveFileBytes(raw.c_str(), image->data.data(), image->data.size()))
  {
    state.SkipWithError("capture failed");
    VMManager::Shutdown(false);
    return;
  }

  double write = 0, cli_write = 0, load = 0, cli_load = 0;
  bool ok = true;
  for (auto _ : state)
  {
    auto copy = std::make_unique<StateArchiveImage>(*image);
    write += Milliseconds([&] { ok = SaveState::WriteArchive(std::move(copy), nullptr, archive, nullptr) && ok; });
    cli_write += Milliseconds([&] { ok = Run("zstd -3 -q -f '" + raw + "' -o '" + raw + ".zst'") == 0 && ok; });
    load += Milliseconds([&] { ok = SaveState::LoadFromArchive(archive, nullptr) && ok; });
    cli_load += Milliseconds([&] { ok = Run("zstd -d -q -f '" + raw + ".zst' -o '" + raw + ".out'") == 0 && ok; });
  }
  VMManager::Shutdown(false);
  SaveState::SetArchiveLinks(nullptr);
  std::filesystem::remove_all(folder);
  if (!ok)
  {
    state.SkipWithError("a write, load or CLI run failed");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(image->data.size());
  state.counters["write_ms"] = write / n;
  state.counters["cli_write_ms"] = cli_write / n;
  state.counters["load_ms"] = load / n;
  state.counters["cli_load_ms"] = cli_load / n;
  state.counters["ratio_write"] = write / cli_write;
  state.counters["ratio_load"] = load / cli_load;
}

BENCHMARK(BM_SaveStateWriteAndLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
