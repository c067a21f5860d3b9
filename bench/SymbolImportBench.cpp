#include "SymbolImportBench.h"

#include "syb/symbol_database.h"
#include "syb/symbol_file.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start)
{
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

double TimeSectionImport(const char* path, const char* section, syb::TableFormat format,
                         const std::function<bool(const syb::SymbolDatabase&)>& check)
{
  const Clock::time_point start = Clock::now();
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<syb::u8> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  syb::Outcome<std::unique_ptr<syb::SymbolFile>> file = syb::parse_symbol_file(std::move(bytes), path);
  if (!file.success())
    std::abort();
  syb::Outcome<syb::SymbolTables> tables = (*file)->symbol_tables_in_sections({{section, format}});
  if (!tables.success())
    std::abort();
  syb::SymbolDatabase database;
  syb::Outcome<syb::SymbolHandle> module =
    syb::import_symbol_tables(database, *tables, path, 0xFFFFFFFF, 0x2180, {}, nullptr);
  if (!module.success() || !check(database))
    std::abort();
  return Milliseconds(start);
}

double TimeTool(std::vector<std::string> arguments)
{
  const Clock::time_point start = Clock::now();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
      status != 0)
    std::abort();
  posix_spawn_file_actions_destroy(&actions);
  return Milliseconds(start);
}

void CompareWithTool(benchmark::State& state, const char* baseline_counter, const std::function<double()>& ours,
                     const std::function<double()>& baseline)
{
  double ours_total = 0, baseline_total = 0;
  for (auto _ : state)
  {
    baseline_total += baseline();
    ours_total += ours();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours_total / n;
  state.counters[baseline_counter] = baseline_total / n;
  state.counters["ratio"] = ours_total / baseline_total;
}
