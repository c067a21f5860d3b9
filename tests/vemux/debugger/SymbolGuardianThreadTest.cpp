// Readers query the guardian while a writer absorbs databases and clears IRX modules: every read
// sees the database between two writes, never one half changed.
#include "vemux/debugger/SymbolGuardian.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int kFunctions = 40;
constexpr uint32_t kAbsorbedBase = 0x100000;
constexpr uint32_t kIrxBase = 0x200000;

// A database of kFunctions functions from `base`, 0x10 bytes each; inside an IRX module when asked.
void Fill(syb::SymbolDatabase& db, uint32_t base, bool irx)
{
  const syb::SymbolHandle source = *db.find_or_add_source(irx ? "irx" : "import");
  syb::ModuleSymbol* module = nullptr;
  if (irx)
  {
    module = *db.module_list.add_symbol("module", source, nullptr);
    module->m_irx_module = true;
  }
  for (int i = 0; i < kFunctions; ++i)
  {
    syb::FunctionSymbol* f = *db.function_list.add_symbol("f", base + 0x10 * i, source, module);
    f->m_byte_size = 0x10;
  }
}

// One round of the writer: absorb, add an IRX module, clear IRX modules, drop the absorbed ones.
// Calls `after` with the database's size after each step.
template <typename After>
void Round(SymbolGuardian& guardian, After&& after)
{
  syb::SymbolDatabase scratch;
  Fill(scratch, kAbsorbedBase, false);
  guardian.ModifyDatabase([&](syb::SymbolDatabase& db) {
    db.absorb(scratch);
    after(db.total_symbols());
  });
  guardian.ModifyDatabase([&](syb::SymbolDatabase& db) {
    Fill(db, kIrxBase, true);
    after(db.total_symbols());
  });
  guardian.ClearIrxModules();
  guardian.Read([&](const syb::SymbolDatabase& db) { after(db.total_symbols()); });
  guardian.ModifyDatabase([&](syb::SymbolDatabase& db) {
    std::vector<syb::SymbolHandle> imports;
    for (const syb::SymbolSourceSymbol& source : db.symbol_source_list)
    {
      if (source.m_symbol_name == "import")
        imports.push_back(source.handle());
    }
    for (const syb::SymbolHandle source : imports)
      db.remove_by_source(source, false);
    after(db.total_symbols());
  });
}

TEST(SymbolGuardianThreads, ReadersSeeEveryWriteWholeOrNotAtAll)
{
  SymbolGuardian guardian;
  std::set<size_t> sizes;
  guardian.Read([&](const syb::SymbolDatabase& db) { sizes.insert(db.total_symbols()); });
  Round(guardian, [&](size_t size) { sizes.insert(size); });
  // The second round sees the same sizes: the writer leaves the database as it found it.
  const std::set<size_t> first = sizes;
  Round(guardian, [&](size_t size) { sizes.insert(size); });
  ASSERT_EQ(sizes, first);

  // The readers read a few times in each of the writer's rounds and then wait for the next: the
  // guardian's lock lets readers in ahead of a waiting writer, so readers looping without a pause
  // keep the writer out for as long as they outnumber the processors.
  constexpr int kRounds = 200;
  constexpr int kReadsPerRound = 4;
  std::atomic<int> round{0};
  std::atomic<int> torn{0};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
  {
    readers.emplace_back([&, r] {
      for (int seen = 0; seen < kRounds; seen = round.load())
      {
        for (int i = 0; i < kReadsPerRound; ++i)
        {
          guardian.Read([&](const syb::SymbolDatabase& db) {
            if (!sizes.count(db.total_symbols()))
              torn++;
          });
          // An IRX function and an absorbed function are each there whole or not at all.
          const uint32_t address = (r % 2 ? kIrxBase : kAbsorbedBase) + 0x10 * (r * 7 % kFunctions) + 4;
          const FunctionInfo f = guardian.FunctionOverlappingAddress(address);
          if (f.handle != 0xFFFFFFFF && (f.name != "f" || f.size != 0x10 || f.address != address - 4))
            torn++;
          if (f.handle == 0xFFFFFFFF && (!f.name.empty() || f.size != 0 || f.address != 0xFFFFFFFF))
            torn++;
          reads++;
        }
        round.wait(seen);
      }
    });
  }
  for (int i = 0; i < kRounds; ++i)
  {
    Round(guardian, [&](size_t size) { torn += !sizes.count(size); });
    round++;
    round.notify_all();
  }
  for (std::thread& reader : readers)
    reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

} // namespace
