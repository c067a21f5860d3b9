// Reading the .symtab of a program with 50 000 functions into a symbol database (the file read,
// parsed as a symbol file and its .symtab imported under a module), against readelf listing the
// same symbol table to /dev/null, started from here as a process, in the same run. Reports
// milliseconds and ours / readelf as "ratio".
#include "syb/symbol_database.h"
#include "syb/symbol_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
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
  std::ifstream in(SYB_MANY_FUNCTIONS_ELF, std::ios::binary | std::ios::ate);
  std::vector<syb::u8> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  syb::Outcome<std::unique_ptr<syb::SymbolFile>> file = syb::parse_symbol_file(std::move(bytes), "many.elf");
  syb::Outcome<syb::SymbolTables> tables = (*file)->symbol_tables_in_sections({{".symtab", syb::TABLE_FORMAT_SYMTAB}});
  syb::SymbolDatabase database;
  syb::Outcome<syb::SymbolHandle> module =
    syb::import_symbol_tables(database, *tables, "many.elf", 0xFFFFFFFF, 0x2180, {}, nullptr);
  if (!module.success() || database.function_list.size() != 50000)
    std::abort();
  return Milliseconds(start);
}

double Readelf()
{
  const Clock::time_point start = Clock::now();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char program[] = "mipsel-linux-gnu-readelf";
  char symbols[] = "-s";
  char wide[] = "-W";
  char path[] = SYB_MANY_FUNCTIONS_ELF;
  char* argv[] = {program, symbols, wide, path, nullptr};
  pid_t pid = 0;
  int status = 1;
  if (posix_spawnp(&pid, program, &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
      status != 0)
    std::abort();
  posix_spawn_file_actions_destroy(&actions);
  return Milliseconds(start);
}

void BM_SymtabImportAgainstReadelf(benchmark::State& state)
{
  double ours = 0, readelf = 0;
  for (auto _ : state)
  {
    readelf += Readelf();
    ours += Import();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["readelf_ms"] = readelf / n;
  state.counters["ratio"] = ours / readelf;
}

} // namespace

BENCHMARK(BM_SymtabImportAgainstReadelf)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
