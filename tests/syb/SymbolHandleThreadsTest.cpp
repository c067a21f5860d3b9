#include "syb/symbol_database.h"

#include "SymbolTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <thread>
#include <vector>

// The per-kind handle counters are the only state databases share: two importers filling two
// databases at once must never draw the same handle of a kind.
TEST(SybSymbolHandleThreads, TwoThreadsFillingTwoDatabasesDrawDisjointHandles)
{
  constexpr int SYMBOLS_PER_THREAD = 20000;
  syb::SymbolDatabase databases[2];
  const auto fill = [&](syb::SymbolDatabase& database) {
    const syb::SymbolHandle source = *database.find_or_add_source("Symbol Table Importer");
    for (int i = 0; i < SYMBOLS_PER_THREAD; i++)
    {
      const syb::u32 address = static_cast<syb::u32>(i) * 4;
      if (!database.function_list.add_symbol("f", address, source, nullptr).success() ||
          !database.label_list.add_symbol("l", address, source, nullptr).success())
        return;
    }
  };
  std::thread first(fill, std::ref(databases[0]));
  std::thread second(fill, std::ref(databases[1]));
  first.join();
  second.join();

  const auto handles = [](const auto& list) {
    std::vector<syb::SymbolHandle> result;
    for (const auto& symbol : list)
      result.push_back(symbol.handle());
    return result;
  };
  const auto check_kind = [&](const auto& first_list, const auto& second_list) {
    const std::vector<syb::SymbolHandle> a = handles(first_list), b = handles(second_list);
    ASSERT_EQ(a.size(), static_cast<size_t>(SYMBOLS_PER_THREAD));
    ASSERT_EQ(b.size(), static_cast<size_t>(SYMBOLS_PER_THREAD));
    // Each list is in ascending handle order, and so findable by handle.
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_TRUE(std::is_sorted(b.begin(), b.end()));
    EXPECT_EQ(std::adjacent_find(a.begin(), a.end()), a.end());
    std::vector<syb::SymbolHandle> common;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    EXPECT_TRUE(common.empty()) << common.size() << " handles drawn twice";
    EXPECT_EQ(first_list.find_by_handle(a[SYMBOLS_PER_THREAD / 2])->handle(), a[SYMBOLS_PER_THREAD / 2]);
  };
  check_kind(databases[0].function_list, databases[1].function_list);
  check_kind(databases[0].label_list, databases[1].label_list);
  EXPECT_NE(databases[0].symbol_source_list.at(0).handle(), databases[1].symbol_source_list.at(0).handle());
}
