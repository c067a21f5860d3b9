#include "syb/symbol_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

// Two databases driven by one seeded random sequence of adds, relocations, marks, sweeps,
// removals and absorbs, each checked after every step against plain models: a handle-ordered
// vector of symbols per kind and a std::multimap per index.

using syb::SymbolHandle;
using syb::u32;

namespace {

constexpr int KIND_COUNT = 10;
// List positions of the kinds the sequence treats specially.
constexpr int FUNCTION = 1, GLOBAL_VARIABLE = 2, LOCAL_VARIABLE = 4, MODULE = 5, PARAMETER_VARIABLE = 6,
              SOURCE_FILE = 8, SYMBOL_SOURCE = 9;
constexpr bool HAS_ADDRESS_INDEX[KIND_COUNT] = {false, true, true, true, true, false, false, true, true, false};
constexpr bool HAS_NAME_INDEX[KIND_COUNT] = {true, true, true, true, false, true, false, true, true, true};

const char* const kNames[] = {"main", "init", "loop", "", "a", "main"};
const char* const kSourceNames[] = {"Symbol Table Importer", "IRX Export Table", "Scanner"};
constexpr u32 kAddresses[] = {0x1000, 0x1000, 0x1008, 0x100F, 0x1010, 0x2000, 0xFFFFFFF0, 0xFFFFFFFF, 0};
constexpr u32 kSizes[] = {0, 0x10, 0x10, 4, 0x1000, 0x20};

struct ModelSymbol
{
  SymbolHandle handle;
  std::string name;
  u32 address = 0xFFFFFFFF;
  u32 size = 0;
  SymbolHandle source;
  SymbolHandle module;
  bool marked = false;
  // Functions: parameters and locals; source files: functions and globals.
  std::optional<std::vector<SymbolHandle>> children[2];
};

struct ModelList
{
  std::vector<ModelSymbol> symbols;
  std::multimap<u32, SymbolHandle> by_address;
  std::multimap<std::string, SymbolHandle> by_name;

  ModelSymbol* Find(SymbolHandle handle)
  {
    for (ModelSymbol& symbol : symbols)
    {
      if (symbol.handle == handle)
        return &symbol;
    }
    return nullptr;
  }

  // Entries are erased one by one: the first of the key that carries the handle.
  template <typename Map, typename Key>
  static void Unlink(Map& map, const Key& key, SymbolHandle handle)
  {
    for (auto it = map.begin(); it != map.end(); ++it)
    {
      if (it->first == key && it->second == handle)
      {
        map.erase(it);
        return;
      }
    }
  }
};

struct Model
{
  ModelList lists[KIND_COUNT];
};

// The handles a model index holds under the key, found by a plain walk in index order.
template <typename Map, typename Key>
std::vector<SymbolHandle> EntriesOf(const Map& map, const Key& key)
{
  std::vector<SymbolHandle> handles;
  for (const auto& [entry_key, handle] : map)
  {
    if (entry_key == key)
      handles.push_back(handle);
  }
  return handles;
}

template <typename Range>
std::vector<SymbolHandle> HandlesIn(const Range& entries)
{
  std::vector<SymbolHandle> handles;
  for (const auto& entry : entries)
    handles.push_back(entry.second);
  return handles;
}

// Calls `visit` with the database's list of kind `kind`.
template <typename Database, typename Visitor>
void WithList(Database& database, int kind, Visitor&& visit)
{
  int index = 0;
  database.for_each_list([&](auto& list) {
    if (index++ == kind)
      visit(list);
  });
}

class DatabaseModelTest : public testing::Test
{
protected:
  std::mt19937 random{20240611};
  syb::SymbolDatabase databases[2];
  Model models[2];
  std::set<u32> probe_addresses = {0, 0xFFF, 0x1000, 0x100F, 0x1010, 0xFFFFFFFF};
  std::set<std::string> probe_names = {"main", "", "mai", "Scanner"};

  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
  template <typename T, size_t N>
  T Pick(const T (&items)[N]) { return items[Pick(static_cast<int>(N))]; }

  SymbolHandle FindOrAddSource(int db)
  {
    const std::string name = Pick(kSourceNames);
    ModelList& sources = models[db].lists[SYMBOL_SOURCE];
    const auto existing = sources.by_name.find(name);
    const syb::Outcome<SymbolHandle> handle = databases[db].find_or_add_source(name);
    EXPECT_TRUE(handle.success());
    if (existing != sources.by_name.end() && sources.by_name.lower_bound(name)->second.valid())
    {
      EXPECT_EQ(*handle, sources.by_name.lower_bound(name)->second);
    }
    else
    {
      AddToModel(db, SYMBOL_SOURCE, *handle, name, 0xFFFFFFFF, 0, *handle, SymbolHandle());
    }
    return *handle;
  }

  void AddToModel(int db, int kind, SymbolHandle handle, const std::string& name, u32 address, u32 size,
                  SymbolHandle source, SymbolHandle module)
  {
    ModelList& list = models[db].lists[kind];
    list.symbols.push_back({handle, name, address, size, source, module});
    if (HAS_ADDRESS_INDEX[kind] && address != 0xFFFFFFFF)
      list.by_address.emplace(address, handle);
    if (HAS_NAME_INDEX[kind])
      list.by_name.emplace(name, handle);
    probe_addresses.insert(address);
    probe_addresses.insert(address + 1);
    probe_addresses.insert(address - 1);
    probe_names.insert(name);
  }

  void Add(int db)
  {
    const int kind = Pick(KIND_COUNT);
    if (kind == SYMBOL_SOURCE)
    {
      FindOrAddSource(db);
      return;
    }
    const SymbolHandle source = FindOrAddSource(db);
    const std::string name = Pick(kNames);
    const u32 address = Pick(kAddresses);
    const u32 size = Pick(kSizes);
    const syb::ModuleSymbol* module = nullptr;
    const syb::SymbolList<syb::ModuleSymbol>& module_list = databases[db].module_list;
    if (module_list.size() > 0 && Pick(2) == 0)
      module = &module_list.at(Pick(static_cast<int>(module_list.size())));
    u32 start = address;
    if (module && address != 0xFFFFFFFF && module->m_start_address != 0xFFFFFFFF)
      start = address + module->m_start_address;
    SymbolHandle module_handle = module ? module->handle() : SymbolHandle();

    SymbolHandle handle;
    WithList(databases[db], kind, [&](auto& list) {
      auto added = list.add_symbol(name, address, source, module);
      ASSERT_TRUE(added.success());
      (*added)->m_byte_size = size;
      handle = (*added)->handle();
    });
    if (kind == MODULE)
      module_handle = handle;
    AddToModel(db, kind, handle, name, start, size, source, module_handle);
  }

  void Relocate(int db)
  {
    ModelList& functions = models[db].lists[FUNCTION];
    if (functions.symbols.empty())
      return;
    ModelSymbol& symbol = functions.symbols[Pick(static_cast<int>(functions.symbols.size()))];
    const u32 address = Pick(kAddresses);
    ASSERT_TRUE(databases[db].function_list.relocate_symbol(symbol.handle, address));
    if (symbol.address != address)
    {
      if (symbol.address != 0xFFFFFFFF)
        ModelList::Unlink(functions.by_address, symbol.address, symbol.handle);
      if (address != 0xFFFFFFFF)
        functions.by_address.emplace(address, symbol.handle);
      symbol.address = address;
    }
  }

  // Gives a random function children from the parameters and locals, or a source file functions
  // and globals, some of them gone or from the other database.
  void AssignChildren(int db)
  {
    const bool function = Pick(2) == 0;
    ModelList& parents = models[db].lists[function ? FUNCTION : SOURCE_FILE];
    if (parents.symbols.empty())
      return;
    ModelSymbol& parent = parents.symbols[Pick(static_cast<int>(parents.symbols.size()))];
    for (int which = 0; which < 2; which++)
    {
      const int child_kind = function ? (which == 0 ? PARAMETER_VARIABLE : LOCAL_VARIABLE)
                                      : (which == 0 ? FUNCTION : GLOBAL_VARIABLE);
      std::vector<SymbolHandle> children;
      for (int i = Pick(4); i > 0; i--)
      {
        const ModelList& pool = models[Pick(2)].lists[child_kind];
        children.push_back(pool.symbols.empty() ? SymbolHandle() : pool.symbols[Pick(static_cast<int>(pool.symbols.size()))].handle);
      }
      syb::SymbolDatabase& database = databases[db];
      if (function)
      {
        syb::FunctionSymbol* symbol = database.function_list.find_by_handle(parent.handle);
        if (which == 0)
          symbol->assign_parameter_handles(children, database.parameter_variable_list);
        else
          symbol->assign_local_handles(children, database.local_variable_list);
      }
      else
      {
        syb::SourceFileSymbol* symbol = database.source_file_list.find_by_handle(parent.handle);
        if (which == 0)
          symbol->assign_function_handles(children, database.function_list);
        else
          symbol->assign_global_handles(children, database.global_variable_list);
      }
      parent.children[which] = children;
    }
  }

  void Mark(int db)
  {
    const int kind = Pick(KIND_COUNT);
    ModelList& list = models[db].lists[kind];
    if (list.symbols.empty())
      return;
    ModelSymbol& symbol = list.symbols[Pick(static_cast<int>(list.symbols.size()))];
    symbol.marked = true;
    WithList(databases[db], kind, [&](auto& real) {
      real.find_by_handle(symbol.handle)->mark_for_destruction();
    });
  }

  void SweepModel(int db)
  {
    for (int kind = 0; kind < KIND_COUNT; kind++)
    {
      ModelList& list = models[db].lists[kind];
      for (const ModelSymbol& symbol : list.symbols)
      {
        if (!symbol.marked)
          continue;
        if (HAS_ADDRESS_INDEX[kind])
          ModelList::Unlink(list.by_address, symbol.address, symbol.handle);
        if (HAS_NAME_INDEX[kind])
          ModelList::Unlink(list.by_name, symbol.name, symbol.handle);
      }
      std::erase_if(list.symbols, [](const ModelSymbol& symbol) { return symbol.marked; });
    }
  }

  void MarkChildren(Model& model, const ModelSymbol& parent, int first_kind, int second_kind, bool recurse)
  {
    for (int which = 0; which < 2; which++)
    {
      if (!parent.children[which])
        continue;
      ModelList& list = model.lists[which == 0 ? first_kind : second_kind];
      for (const SymbolHandle handle : *parent.children[which])
      {
        ModelSymbol* child = handle.valid() ? list.Find(handle) : nullptr;
        if (!child)
          continue;
        child->marked = true;
        if (recurse && which == 0)
          MarkChildren(model, *child, PARAMETER_VARIABLE, LOCAL_VARIABLE, false);
      }
    }
  }

  void Remove(int db)
  {
    const bool by_module = Pick(2) == 0;
    const bool with_owned = Pick(2) == 0;
    const ModelList& tags = models[db].lists[by_module ? MODULE : SYMBOL_SOURCE];
    if (tags.symbols.empty())
      return;
    const SymbolHandle tag = tags.symbols[Pick(static_cast<int>(tags.symbols.size()))].handle;

    Model& model = models[db];
    for (int kind = 0; kind < KIND_COUNT; kind++)
    {
      for (ModelSymbol& symbol : model.lists[kind].symbols)
      {
        if ((by_module ? symbol.module : symbol.source) != tag)
          continue;
        symbol.marked = true;
        if (with_owned && kind == FUNCTION)
          MarkChildren(model, symbol, PARAMETER_VARIABLE, LOCAL_VARIABLE, false);
        if (with_owned && kind == SOURCE_FILE)
          MarkChildren(model, symbol, FUNCTION, GLOBAL_VARIABLE, true);
      }
    }
    SweepModel(db);
    if (by_module)
      databases[db].remove_by_module(tag, with_owned);
    else
      databases[db].remove_by_source(tag, with_owned);
  }

  void Absorb()
  {
    databases[0].absorb(databases[1]);
    for (int kind = 0; kind < KIND_COUNT; kind++)
    {
      ModelList& into = models[0].lists[kind];
      ModelList& from = models[1].lists[kind];
      into.symbols.insert(into.symbols.end(), from.symbols.begin(), from.symbols.end());
      std::sort(into.symbols.begin(), into.symbols.end(),
                [](const ModelSymbol& a, const ModelSymbol& b) { return a.handle < b.handle; });
      into.by_address.clear();
      into.by_name.clear();
      for (const ModelSymbol& symbol : into.symbols)
      {
        if (HAS_ADDRESS_INDEX[kind] && symbol.address != 0xFFFFFFFF)
          into.by_address.emplace(symbol.address, symbol.handle);
        if (HAS_NAME_INDEX[kind])
          into.by_name.emplace(symbol.name, symbol.handle);
      }
      from = ModelList();
    }
  }

  void CheckLists(int db)
  {
    for (int kind = 0; kind < KIND_COUNT; kind++)
    {
      SCOPED_TRACE(testing::Message() << "database " << db << ", kind " << kind);
      const ModelList& model = models[db].lists[kind];
      WithList(std::as_const(databases[db]), kind, [&](const auto& list) {
        using List = std::remove_cvref_t<decltype(list)>;
        ASSERT_EQ(list.size(), model.symbols.size());
        for (size_t i = 0; i < model.symbols.size(); i++)
        {
          const auto& real = list.at(static_cast<int>(i));
          const ModelSymbol& expected = model.symbols[i];
          ASSERT_EQ(real.handle(), expected.handle);
          EXPECT_EQ(real.m_symbol_name, expected.name);
          EXPECT_EQ(real.m_start_address, expected.address);
          EXPECT_EQ(real.source(), expected.source);
          EXPECT_EQ(real.module_handle(), expected.module);
          EXPECT_EQ(real.is_marked(), expected.marked);
          EXPECT_EQ(list.find_by_handle(expected.handle), &real);
        }
        if constexpr (List::HAS_ADDRESS_INDEX)
        {
          for (const u32 address : probe_addresses)
          {
            const std::vector<SymbolHandle> expected = EntriesOf(model.by_address, address);
            ASSERT_EQ(HandlesIn(list.handles_at_address(address)), expected) << std::hex << address;
            EXPECT_EQ(list.handle_at_address(address), expected.empty() ? SymbolHandle() : expected.front());
          }
        }
        if constexpr (List::HAS_NAME_INDEX)
        {
          for (const std::string& name : probe_names)
            ASSERT_EQ(HandlesIn(list.handles_named(name)), EntriesOf(model.by_name, name)) << name;
        }
      });
    }
  }

  // The queries over kinds, computed from the model by plain walks over its index maps.
  struct Found
  {
    SymbolHandle handle;
    int kind = -1;
    bool operator==(const Found&) const = default;
  };

  static Found FoundBy(const syb::Symbol* symbol, syb::SymbolKind kind)
  {
    if (!symbol)
      return {};
    return {symbol->handle(), std::countr_zero(static_cast<u32>(kind))};
  }

  Found ModelCovering(int db, int kind, u32 address)
  {
    ModelList& list = models[db].lists[kind];
    SymbolHandle last;
    for (const auto& [key, handle] : list.by_address)
    {
      if (key <= address)
        last = handle;
    }
    const ModelSymbol* symbol = last.valid() ? list.Find(last) : nullptr;
    // The end wraps around at 2^32.
    if (!symbol || address >= static_cast<u32>(symbol->address + symbol->size))
      return {};
    return {symbol->handle, kind};
  }

  void CheckQueries(int db)
  {
    const syb::SymbolDatabase& database = databases[db];
    for (const u32 kinds : {syb::ALL_SYMBOL_KINDS, static_cast<u32>(Pick(1 << KIND_COUNT))})
    {
      for (const u32 address : probe_addresses)
      {
        SCOPED_TRACE(testing::Message() << "kinds " << std::hex << kinds << ", address " << address);
        Found at, after, covering;
        u32 after_address = 0;
        for (int kind = 0; kind < KIND_COUNT; kind++)
        {
          if (!HAS_ADDRESS_INDEX[kind] || !(kinds & (1u << kind)))
            continue;
          ModelList& list = models[db].lists[kind];
          const auto first = std::find_if(list.by_address.begin(), list.by_address.end(),
                                          [&](const auto& entry) { return entry.first >= address; });
          if (!at.handle.valid() && first != list.by_address.end() && first->first == address)
            at = {first->second, kind};
          const auto next = std::find_if(list.by_address.begin(), list.by_address.end(),
                                         [&](const auto& entry) { return entry.first > address; });
          if (next != list.by_address.end() && (!after.handle.valid() || next->first < after_address))
          {
            after = {next->second, kind};
            after_address = next->first;
          }
          if (!covering.handle.valid())
            covering = ModelCovering(db, kind, address);
        }
        const auto query = [&](auto run) {
          syb::SymbolKind kind{};
          const syb::Symbol* symbol = run(&kind);
          return FoundBy(symbol, kind);
        };
        EXPECT_EQ(query([&](auto* k) { return database.symbol_at_address(address, kinds, k); }), at);
        EXPECT_EQ(query([&](auto* k) { return database.next_symbol_after(address, kinds, k); }), after);
        EXPECT_EQ(query([&](auto* k) { return database.symbol_covering(address, kinds, k); }), covering);
      }
      for (const std::string& name : probe_names)
      {
        Found named;
        for (int kind = 0; kind < KIND_COUNT && !named.handle.valid(); kind++)
        {
          const ModelList& list = models[db].lists[kind];
          if (!HAS_ADDRESS_INDEX[kind] || !HAS_NAME_INDEX[kind] || !(kinds & (1u << kind)))
            continue;
          for (const auto& [key, handle] : list.by_name)
          {
            if (key == name)
            {
              named = {handle, kind};
              break;
            }
          }
        }
        syb::SymbolKind kind{};
        const syb::Symbol* symbol = database.symbol_named(name, kinds, &kind);
        EXPECT_EQ(FoundBy(symbol, kind), named) << name;
      }
    }
  }
};

} // namespace

TEST_F(DatabaseModelTest, RandomChangesKeepListsIndexesAndQueriesInStepWithThePlainModel)
{
  for (int step = 0; step < 1500; step++)
  {
    const int db = Pick(2);
    const int operation = Pick(100);
    SCOPED_TRACE(testing::Message() << "step " << step << ", operation " << operation << ", database " << db);
    if (operation < 50)
      Add(db);
    else if (operation < 58)
      Relocate(db);
    else if (operation < 66)
      AssignChildren(db);
    else if (operation < 80)
      Mark(db);
    else if (operation < 84)
    {
      SweepModel(db);
      databases[db].sweep_marked();
    }
    else if (operation < 96)
      Remove(db);
    else
      Absorb();
    for (int checked = 0; checked < 2; checked++)
    {
      CheckLists(checked);
      CheckQueries(checked);
    }
    if (HasFatalFailure() || HasFailure())
      return;
  }
}
