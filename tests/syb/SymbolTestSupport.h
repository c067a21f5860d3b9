#pragma once

#include "syb/symbol_database.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

// A symbol source to tag test symbols with, added directly to the list.
inline syb::SymbolHandle AddTestSource(syb::SymbolDatabase& database, const char* name = "Test Source")
{
  syb::Outcome<syb::SymbolSourceSymbol*> source =
    database.symbol_source_list.add_symbol(name, 0xFFFFFFFF, syb::SymbolHandle(), nullptr);
  return (*source)->handle();
}

// Adds a symbol that the test needs to exist; a failure ends the test.
template <typename List>
auto* AddTestSymbol(List& list, std::string name, syb::u32 address, syb::SymbolHandle source,
                    const syb::ModuleSymbol* module = nullptr)
{
  auto symbol = list.add_symbol(std::move(name), address, source, module);
  if (!symbol.success())
    ADD_FAILURE() << symbol.failure().message;
  return *symbol;
}

// The same for a symbol without an address.
template <typename List>
auto* AddTestSymbol(List& list, std::string name, syb::SymbolHandle source)
{
  auto symbol = list.add_symbol(std::move(name), source, nullptr);
  if (!symbol.success())
    ADD_FAILURE() << symbol.failure().message;
  return *symbol;
}

// Handles are drawn from process-wide counters, so the checks that need fresh counters run in a
// fresh process: a death-test child in the "threadsafe" style re-runs only this test. `check`
// returns what went wrong, or nothing.
#define EXPECT_IN_FRESH_PROCESS(check) \
  do \
  { \
    GTEST_FLAG_SET(death_test_style, "threadsafe"); \
    EXPECT_EXIT( \
      { \
        const std::string found = (check)(); \
        std::fprintf(stderr, "%s", found.c_str()); \
        std::exit(found.empty() ? 0 : 1); \
      }, \
      testing::ExitedWithCode(0), ""); \
  } while (0)
