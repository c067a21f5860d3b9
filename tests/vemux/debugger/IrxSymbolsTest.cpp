// The IRX registration over the IOP symbol guardian: registered libraries and their exports land
// in the IOP's symbol database, newer versions replace older ones, a release removes one, and the
// IOP's branch to SYSMEM (a reboot) removes every IRX module and nothing else.
#include "IopBiosTestSupport.h"
#include "IopTestMachine.h"

#include "vemux/Config/Config.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IopBios/IopHleHooks.h"
#include "vemux/debugger/IopGuardianLinks.h"
#include "vemux/debugger/SymbolGuardian.h"

#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTable = 0x10000;

// The IOP links of a machine, as far as the symbol database goes.
class RebootLinks final : public IopLinks
{
public:
  void ClearIrxModules() override { g_iop_symbol_guardian.ClearIrxModules(); }
};

using Contents_t = std::map<std::string, std::map<std::string, uint32_t>>;

// "name [irx ]major.minor" of a module.
std::string ModuleKey(const syb::ModuleSymbol& module)
{
  return module.m_symbol_name + (module.m_irx_module ? " irx " : " ") + std::to_string(module.m_major_version) + "." +
         std::to_string(module.m_minor_version);
}

class IrxSymbolsTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
    g_iop_symbol_guardian.ModifyDatabase([](syb::SymbolDatabase& db) { db.clear(); });
    IopBios::SetLinks(&links);
    Iop::SetLinks(&rebootLinks);
    g_emulator_config.DebuggerAnalysis.GenerateSymbolsForIRXExports = true;
  }
  void TearDown() override
  {
    Iop::SetLinks(nullptr);
    IopBios::SetLinks(nullptr);
    g_iop_symbol_guardian.ModifyDatabase([](syb::SymbolDatabase& db) { db.clear(); });
    IopTest::TearDown();
  }

  static void Register(const char* name, uint8_t major, uint8_t minor, const std::vector<uint32_t>& exports,
                       bool release = false)
  {
    PutExportTable(kTable, name, major, minor, exports);
    CallHook(release ? R3000A::loadcore::ReleaseLibraryEntries_HLE : R3000A::loadcore::RegisterLibraryEntries_HLE,
             kTable);
  }

  // Module name with version -> the names and addresses of its functions; "" for functions
  // without a module.
  static Contents_t Contents()
  {
    Contents_t contents;
    g_iop_symbol_guardian.Read([&](const syb::SymbolDatabase& db) {
      for (const syb::ModuleSymbol& module : db.module_list)
        contents[ModuleKey(module)];
      for (const syb::FunctionSymbol& function : db.function_list)
      {
        const syb::ModuleSymbol* module = db.module_list.find_by_handle(function.module_handle());
        contents[module ? ModuleKey(*module) : ""][function.m_symbol_name] = function.m_start_address;
      }
    });
    return contents;
  }

  IopGuardianLinks links;
  RebootLinks rebootLinks;
};

TEST_F(IrxSymbolsTest, RegisteredExportsReachTheDatabaseAndVersionsReplaceEachOther)
{
  Register("ioman", 1, 1, {0x100, 0x104, 0x108});
  Register("mylib", 1, 2, {0x2000, 0x2004});
  Register("mylib", 1, 1, {0x3000});
  EXPECT_EQ(Contents(), (Contents_t{
                          {"ioman irx 1.1", {{"ioman[00]::start", 0x100}, {"ioman[01]::unkn_01", 0x104},
                                             {"ioman[02]::shutdown", 0x108}}},
                          {"mylib irx 1.2", {{"mylib[00]::start", 0x2000}, {"mylib[01]::unkn_01", 0x2004}}},
                        }));
  EXPECT_EQ(g_iop_symbol_guardian.FunctionStartingAtAddress(0x104).name, "ioman[01]::unkn_01");

  Register("mylib", 1, 3, {0x4000});
  Register("mylib", 2, 0, {0x5000});
  Register("ioman", 1, 1, {0x100}, true);
  EXPECT_EQ(Contents(), (Contents_t{
                          {"mylib irx 1.3", {{"mylib[00]::start", 0x4000}}},
                          {"mylib irx 2.0", {{"mylib[00]::start", 0x5000}}},
                        }));
}

TEST_F(IrxSymbolsTest, TheBranchToSysmemRemovesOnlyTheIrxModules)
{
  Register("mylib", 1, 1, {0x2000});
  g_iop_symbol_guardian.ModifyDatabase([](syb::SymbolDatabase& db) {
    const syb::SymbolHandle source = *db.find_or_add_source("elf");
    syb::ModuleSymbol* elf = *db.module_list.add_symbol("game", source, nullptr);
    ASSERT_TRUE(db.function_list.add_symbol("main", 0x6000, source, elf).success());
    ASSERT_TRUE(db.function_list.add_symbol("free", 0x7000, source, nullptr).success());
  });

  // At 0x880: j 0x890, its delay slot, and the final break at 0x890.
  const std::vector<uint8_t> program = {0x24, 0x02, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0x0D, 0, 0, 0};
  ASSERT_TRUE(RunIopProgram(program, 0x880, 100));
  EXPECT_EQ(Contents(), (Contents_t{{"", {{"free", 0x7000}}}, {"game -1.-1", {{"main", 0x6000}}}}));
}

} // namespace
