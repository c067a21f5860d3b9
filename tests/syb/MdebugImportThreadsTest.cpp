#include "syb/symbol_database.h"
#include "syb/symbol_file.h"
#include "syb/symbol_table.h"

#include "SymbolFileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The importing thread's first demangling call marks the middle of the first file's import: it
// lets the other thread ask for the stop and waits until it has.
std::mutex hand_over;
std::condition_variable changed;
bool import_started = false;
bool stop_requested = false;

char* WaitForTheStopRequest(const char*, int)
{
  std::unique_lock lock(hand_over);
  import_started = true;
  changed.notify_all();
  changed.wait(lock, [] { return stop_requested; });
  return nullptr;
}

} // namespace

TEST(SybMdebugImportThreads, AStopRequestFromAnotherThreadEndsTheImportAndLeavesNothing)
{
  syb::Outcome<std::unique_ptr<syb::SymbolFile>> file = syb::parse_symbol_file(ReadFixture("game.elf"), "game.elf");
  ASSERT_TRUE(file.success());
  syb::Outcome<syb::SymbolTables> tables = (*file)->symbol_tables();
  ASSERT_TRUE(tables.success());

  std::atomic_bool stop(false);
  std::thread requester([&] {
    std::unique_lock lock(hand_over);
    changed.wait(lock, [] { return import_started; });
    stop.store(true);
    stop_requested = true;
    changed.notify_all();
  });
  syb::DemanglerCallbacks demanglers;
  demanglers.demangle_name = WaitForTheStopRequest;
  syb::SymbolDatabase database;
  syb::Outcome<syb::SymbolHandle> module =
    syb::import_symbol_tables(database, *tables, "game.elf", 0xFFFFFFFF, 0x2180, demanglers, &stop);
  requester.join();

  ASSERT_FALSE(module.success());
  EXPECT_EQ(module.failure().message, "Operation interrupted by user.");
  EXPECT_EQ(database.total_symbols(), database.symbol_source_list.size());
}
