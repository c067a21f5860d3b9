// Importing the STABS of a game-sized program's .mdebug section (20 000 functions, 2 000 struct
// types in 10 files) into a symbol database, with the file read and parsed, against gdb reading
// all of the same file's symbols (-readnow), started from here as a process, in the same run.
// Reports milliseconds and ours / gdb as "ratio".
#include "syb/symbol_database.h"

#include "SymbolImportBench.h"

#include <benchmark/benchmark.h>

namespace {

bool ImportedWhole(const syb::SymbolDatabase& database)
{
  return database.function_list.size() == 20010 && database.data_type_list.size() >= 2000;
}

void BM_MdebugImportAgainstGdb(benchmark::State& state)
{
  CompareWithTool(
    state, "gdb_ms",
    [] { return TimeSectionImport(SYB_GAME_SIZED_ELF, ".mdebug", syb::TABLE_FORMAT_MDEBUG, ImportedWhole); },
    [] { return TimeTool({"gdb-multiarch", "-batch", "-nx", "-readnow", SYB_GAME_SIZED_ELF}); });
}

} // namespace

BENCHMARK(BM_MdebugImportAgainstGdb)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
