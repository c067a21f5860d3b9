#pragma once

#include "syb/symbol_table.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

// What the symbol import benchmarks share: our import of one section's table, timed from reading
// the file, and another tool started as a process on the same file, timed, as the baseline.

// Reads the file, parses it as a symbol file and imports the section's table under a module with
// the debugger's importer flags. Aborts when the import fails or `check` refuses the database.
// Returns milliseconds.
double TimeSectionImport(const char* path, const char* section, syb::TableFormat format,
                         const std::function<bool(const syb::SymbolDatabase&)>& check);

// Runs a tool with its output sent to /dev/null; aborts unless it exits with 0. Returns
// milliseconds.
double TimeTool(std::vector<std::string> arguments);

// Times both once per iteration and reports "ours_ms", the baseline's time under its own counter
// name and ours / baseline as "ratio".
void CompareWithTool(benchmark::State& state, const char* baseline_counter, const std::function<double()>& ours,
                     const std::function<double()>& baseline);
