// The symbol guardian's queries and its IRX module clearing, on a small database.
#include "vemux/debugger/SymbolGuardian.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A guardian holding: an IRX module "irx" with function "irx_f" (0x2000, 0x20 bytes), a plain
// module "elf" with "elf_f" (0x1000, 0x100 bytes, never returns) and the global "g" (0x3000), and
// the label "free" (0x4000) without a module.
class SymbolGuardianTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    guardian.ModifyDatabase([](syb::SymbolDatabase& db) {
      const syb::SymbolHandle source = *db.find_or_add_source("test");
      syb::ModuleSymbol* irx = *db.module_list.add_symbol("irx", source, nullptr);
      irx->m_irx_module = true;
      syb::FunctionSymbol* irxFunction = *db.function_list.add_symbol("irx_f", 0x2000, source, irx);
      irxFunction->m_byte_size = 0x20;
      syb::ModuleSymbol* elf = *db.module_list.add_symbol("elf", source, nullptr);
      syb::FunctionSymbol* elfFunction = *db.function_list.add_symbol("elf_f", 0x1000, source, elf);
      elfFunction->m_byte_size = 0x100;
      elfFunction->m_never_returns = true;
      ASSERT_TRUE(db.global_variable_list.add_symbol("g", 0x3000, source, elf).success());
      ASSERT_TRUE(db.label_list.add_symbol("free", 0x4000, source, nullptr).success());
    });
  }

  size_t Count() const
  {
    size_t count = 0;
    guardian.Read([&](const syb::SymbolDatabase& db) { count = db.total_symbols(); });
    return count;
  }

  SymbolGuardian guardian;
};

TEST_F(SymbolGuardianTest, FunctionQueriesCopyTheFunctionOrTheNoneValue)
{
  const FunctionInfo inside = guardian.FunctionOverlappingAddress(0x1080);
  EXPECT_EQ(inside.name, "elf_f");
  EXPECT_EQ(inside.address, 0x1000u);
  EXPECT_EQ(inside.size, 0x100u);
  EXPECT_TRUE(inside.is_no_return);
  EXPECT_EQ(guardian.FunctionStartingAtAddress(0x2000).name, "irx_f");
  EXPECT_FALSE(guardian.FunctionStartingAtAddress(0x2000).is_no_return);

  for (const uint32_t address : {0x0FFFu, 0x1100u, 0x5000u})
  {
    SCOPED_TRACE(address);
    const FunctionInfo none = guardian.FunctionOverlappingAddress(address);
    EXPECT_EQ(none.handle, 0xFFFFFFFFu);
    EXPECT_EQ(none.address, 0xFFFFFFFFu);
    EXPECT_EQ(none.size, 0u);
    EXPECT_TRUE(none.name.empty());
    EXPECT_FALSE(none.is_no_return);
  }
  EXPECT_EQ(guardian.FunctionStartingAtAddress(0x1004).handle, 0xFFFFFFFFu);

  EXPECT_TRUE(guardian.FunctionExistsWithStartingAddress(0x1000));
  EXPECT_FALSE(guardian.FunctionExistsWithStartingAddress(0x1004));
  EXPECT_TRUE(guardian.FunctionExistsThatOverlapsAddress(0x1004));
  EXPECT_FALSE(guardian.FunctionExistsThatOverlapsAddress(0x1100));
}

TEST_F(SymbolGuardianTest, SymbolQueriesReportTheKindTheyFoundOrNothing)
{
  const uint32_t all = syb::ALL_SYMBOL_KINDS;
  const SymbolInfo global = guardian.SymbolStartingAtAddress(0x3000, all);
  EXPECT_TRUE(global.found);
  EXPECT_EQ(global.descriptor, syb::KIND_GLOBAL_VARIABLE);
  EXPECT_EQ(global.name, "g");
  EXPECT_EQ(global.address, 0x3000u);

  EXPECT_EQ(guardian.SymbolAfterAddress(0x2000, all).name, "g");
  EXPECT_EQ(guardian.SymbolOverlappingAddress(0x10FF, syb::KIND_FUNCTION).name, "elf_f");
  const SymbolInfo label = guardian.SymbolWithName("free", all);
  EXPECT_EQ(label.descriptor, syb::KIND_LABEL);
  EXPECT_EQ(label.address, 0x4000u);

  // The mask leaves the global out; nothing found keeps the initial value.
  const SymbolInfo none = guardian.SymbolStartingAtAddress(0x3000, syb::KIND_FUNCTION);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.handle, 0xFFFFFFFFu);
  EXPECT_TRUE(none.name.empty());
  EXPECT_FALSE(guardian.SymbolWithName("missing", all).found);
}

TEST_F(SymbolGuardianTest, ClearingIrxModulesLeavesOtherModulesAndFreeSymbolsAlone)
{
  const size_t before = Count();
  guardian.ClearIrxModules();
  EXPECT_EQ(Count(), before - 2) << "the IRX module and its function";
  EXPECT_FALSE(guardian.FunctionExistsWithStartingAddress(0x2000));
  std::vector<std::string> modules;
  guardian.Read([&](const syb::SymbolDatabase& db) {
    for (const syb::ModuleSymbol& module : db.module_list)
      modules.push_back(module.m_symbol_name);
  });
  EXPECT_EQ(modules, std::vector<std::string>{"elf"});
  EXPECT_EQ(guardian.FunctionStartingAtAddress(0x1000).name, "elf_f");
  EXPECT_TRUE(guardian.SymbolWithName("g", syb::KIND_GLOBAL_VARIABLE).found);
  EXPECT_TRUE(guardian.SymbolWithName("free", syb::KIND_LABEL).found);
  guardian.ClearIrxModules();
  EXPECT_EQ(Count(), before - 2);
}

} // namespace
