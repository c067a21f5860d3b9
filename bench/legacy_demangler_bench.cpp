// 100 000 generated GNU v2 names through legacy_demangle, called as the symbol import calls it
// (default style, argument lists), against libiberty's cplus_demangle_v3 on as many Itanium
// names (the exported names of Debian's libstdc++, repeated). Reports nanoseconds per name for
// each and ours / libiberty as "ratio".
#include "syb/legacy_demangler/LegacyNameGenerator.h"

#include "syb/legacy_demangler/legacy_demangler.h"

#include <demangle.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kNames = 100000;

std::vector<std::string> GnuV2Names()
{
  LegacyNameGenerator generator(1);
  std::vector<std::string> names;
  for (int i = 0; i < kNames; i++)
    names.push_back(generator.gnu_v2_name());
  return names;
}

std::vector<std::string> ItaniumNames()
{
  std::vector<std::string> exported;
  std::unique_ptr<FILE, decltype(&pclose)> pipe(
    popen("nm -D --defined-only --without-symbol-versions /usr/lib/x86_64-linux-gnu/libstdc++.so.6", "r"), &pclose);
  char line[4096];
  while (pipe && std::fgets(line, sizeof(line), pipe.get()))
  {
    std::string text(line);
    text.erase(text.find_last_not_of("\r\n") + 1);
    const std::string name = text.substr(text.rfind(' ') + 1);
    if (name.rfind("_Z", 0) == 0)
      exported.push_back(name);
  }
  std::vector<std::string> names;
  for (int i = 0; !exported.empty() && i < kNames; i++)
    names.push_back(exported[static_cast<std::size_t>(i) % exported.size()]);
  return names;
}

// Seconds for one pass, and how many names gave a text.
template <typename Demangle>
double Pass(const std::vector<std::string>& names, Demangle demangle, int* demangled)
{
  *demangled = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& name : names)
  {
    char* text = demangle(name.c_str());
    *demangled += text != nullptr;
    std::free(text);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LegacyAgainstItanium(benchmark::State& state)
{
  const std::vector<std::string> legacy_names = GnuV2Names();
  const std::vector<std::string> itanium_names = ItaniumNames();
  if (itanium_names.empty())
  {
    state.SkipWithError("no names read from libstdc++");
    return;
  }
  double ours = 0, theirs = 0;
  int legacy_demangled = 0, itanium_demangled = 0;
  for (auto _ : state)
  {
    ours += Pass(legacy_names, [](const char* name) { return syb::legacy_demangle(name, syb::LEGACY_OPT_PARAMS); },
                 &legacy_demangled);
    theirs += Pass(itanium_names, [](const char* name) { return cplus_demangle_v3(name, DMGL_PARAMS); },
                   &itanium_demangled);
  }
  const double n = static_cast<double>(state.iterations()) * kNames;
  state.counters["ours_ns_per_name"] = ours * 1e9 / n;
  state.counters["libiberty_ns_per_name"] = theirs * 1e9 / n;
  state.counters["ratio"] = ours / theirs;
  state.counters["legacy_demangled"] = legacy_demangled;
  state.counters["itanium_demangled"] = itanium_demangled;
}

} // namespace

BENCHMARK(BM_LegacyAgainstItanium)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
