// Importing the STABS of a game-sized program's .mdebug section (20 000 functions, 2 000 struct
// types in 10 files) into a symbol database, with the file read and parsed, against gdb reading
// all of the same file's symbols (-readnow), started from here as a process, in the same run.
// Reports milliseconds and ours / gdb as "ratio".
#include "syb/symbol_database.h"
#include "syb/symbol_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start)
{
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Import()
{
  const Clock::time_point start = Clock::now();
  std::ifstream in(SYB_GAME_SIZED_ELF, std::ios::binary | std::ios::ate);
  std::vector<syb::u8> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  syb::Outcome<std::unique_ptr<syb::SymbolFile>> file = syb::parse_symbol_file(std::move(bytes), "game.elf");
  syb::Outcome<syb::SymbolTables> tables = (*file)->symbol_tables_in_sections({{".mdebug", syb::TABLE_FORMAT_MDEBUG}});
  syb::SymbolDatabase database;
  syb::Outcome<syb::SymbolHandle> module =
    syb::import_symbol_tables(database, *tables, "game.elf", 0xFFFFFFFF, 0x2180, {}, nullptr);
  if (!module.success() || database.function_list.size() != 20010 || database.data_type_list.size() < 2000)
    std::abort();
  return Milliseconds(start);
}

double Gdb()
{
  const Clock::time_point start = Clock::now();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char program[] = "gdb-multiarch";
  char batch[] = "-batch";
  char no_init[] = "-nx";
  char read_now[] = "-readnow";
  char path[] = SYB_GAME_SIZED_ELF;
  char* argv[] = {program, batch, no_init, read_now, path, nullptr};
  pid_t pid = 0;
  int status = 1;
  if (posix_spawnp(&pid, program, &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
      status != 0)
    std::abort();
  posix_spawn_file_actions_destroy(&actions);
  return Milliseconds(start);
}

void BM_MdebugImportAgainstGdb(benchmark::State& state)
{
  double ours = 0, gdb = 0;
  for (auto _ : state)
  {
    gdb += Gdb();
    ours += Import();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["gdb_ms"] = gdb / n;
  state.counters["ratio"] = ours / gdb;
}

} // namespace

BENCHMARK(BM_MdebugImportAgainstGdb)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
