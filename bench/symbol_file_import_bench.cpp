// Reading the .symtab of a program with 50 000 functions into a symbol database (the file read,
// parsed as a symbol file and its .symtab imported under a module), against readelf listing the
// same symbol table to /dev/null, started from here as a process, in the same run. Reports
// milliseconds and ours / readelf as "ratio".
#include "syb/symbol_database.h"

#include "SymbolImportBench.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SymtabImportAgainstReadelf(benchmark::State& state)
{
  CompareWithTool(
    state, "readelf_ms",
    [] {
      return TimeSectionImport(SYB_MANY_FUNCTIONS_ELF, ".symtab", syb::TABLE_FORMAT_SYMTAB,
                               [](const syb::SymbolDatabase& database) { return database.function_list.size() == 50000; });
    },
    [] { return TimeTool({"mipsel-linux-gnu-readelf", "-s", "-W", SYB_MANY_FUNCTIONS_ELF}); });
}

} // namespace

BENCHMARK(BM_SymtabImportAgainstReadelf)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
