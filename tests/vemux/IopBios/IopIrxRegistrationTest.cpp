// Library registration and release through a recording symbol database: the version rules, the
// export names, the setting that turns symbols off, and the debugger's list heads.
#include "IopBiosTestSupport.h"
#include "IopTestMachine.h"

#include "vemux/Config/Config.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IopBios/IopBiosLinks.h"
#include "vemux/IopBios/IopHleHooks.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kTable = 0x10000;

// The database as the registration sees it, with every call it received.
class RecordingSymbols final : public IopBiosLinks
{
public:
  struct Module
  {
    uint32_t handle;
    std::string name;
    uint32_t major;
    uint32_t minor;
  };
  struct Function
  {
    std::string name;
    uint32_t address;
    uint32_t module;
  };

  void ModifySymbols(const std::function<void()>& work) override
  {
    locked = true;
    work();
    locked = false;
    sessions++;
  }
  bool FindOrAddSymbolSource(const std::string& name, uint32_t* source) override
  {
    EXPECT_TRUE(locked);
    sources.push_back(name);
    *source = 77;
    return true;
  }
  std::vector<IrxModuleSymbol> ModulesNamed(const std::string& name) override
  {
    std::vector<IrxModuleSymbol> found;
    for (const Module& m : modules)
    {
      if (m.name == name)
        found.push_back({m.handle, true, m.major, m.minor});
    }
    return found;
  }
  void RemoveModule(uint32_t handle) override
  {
    EXPECT_TRUE(locked);
    std::erase_if(modules, [handle](const Module& m) { return m.handle == handle; });
    std::erase_if(functions, [handle](const Function& f) { return f.module == handle; });
  }
  bool AddIrxModule(const std::string& name, uint32_t source, uint32_t major, uint32_t minor,
                    uint32_t* module) override
  {
    EXPECT_TRUE(locked);
    EXPECT_EQ(source, 77u);
    *module = next_handle++;
    modules.push_back({*module, name, major, minor});
    return true;
  }
  bool AddFunction(const std::string& name, uint32_t address, uint32_t source, uint32_t module) override
  {
    EXPECT_EQ(source, 77u);
    if (functions.size() >= function_limit)
      return false;
    functions.push_back({name, address, module});
    return true;
  }

  std::vector<std::string> FunctionNames() const
  {
    std::vector<std::string> names;
    for (const Function& f : functions)
      names.push_back(f.name);
    return names;
  }

  bool locked = false;
  int sessions = 0;
  uint32_t next_handle = 1;
  size_t function_limit = SIZE_MAX;
  std::vector<std::string> sources;
  std::vector<Module> modules;
  std::vector<Function> functions;
};

class IrxRegistrationTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
    IopBios::SetLinks(&symbols);
    g_emulator_config.DebuggerAnalysis.GenerateSymbolsForIRXExports = true;
  }
  void TearDown() override
  {
    IopBios::SetLinks(nullptr);
    g_emulator_config.DebuggerAnalysis.GenerateSymbolsForIRXExports = true;
    IopTest::TearDown();
  }

  static void PutTable(const char* name, uint8_t major, uint8_t minor, const std::vector<uint32_t>& exports)
  {
    PutExportTable(kTable, name, major, minor, exports);
  }

  void Register(const char* name, uint8_t major, uint8_t minor, const std::vector<uint32_t>& exports = {0x2000})
  {
    PutTable(name, major, minor, exports);
    const HookAnswer answer = CallHook(R3000A::loadcore::RegisterLibraryEntries_HLE, kTable);
    EXPECT_EQ(answer.completed, 0) << "the guest's own routine still runs";
  }

  void Release(const char* name, uint8_t major, uint8_t minor)
  {
    PutTable(name, major, minor, {0x2000});
    EXPECT_EQ(CallHook(R3000A::loadcore::ReleaseLibraryEntries_HLE, kTable).completed, 0);
  }

  std::vector<std::pair<uint32_t, uint32_t>> VersionsOf(const std::string& name) const
  {
    std::vector<std::pair<uint32_t, uint32_t>> versions;
    for (const RecordingSymbols::Module& m : symbols.modules)
    {
      if (m.name == name)
        versions.emplace_back(m.major, m.minor);
    }
    return versions;
  }

  RecordingSymbols symbols;
};

using Versions = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(IrxRegistrationTest, NewerMinorVersionReplacesOlderAndOlderChangesNothing)
{
  Register("mylib", 1, 2, {0x2000, 0x2004});
  Register("mylib", 1, 1, {0x3000});
  EXPECT_EQ(VersionsOf("mylib"), (Versions{{1, 2}}));
  EXPECT_EQ(symbols.functions.size(), 2u);

  Register("mylib", 1, 3, {0x4000});
  EXPECT_EQ(VersionsOf("mylib"), (Versions{{1, 3}}));
  ASSERT_EQ(symbols.functions.size(), 1u);
  EXPECT_EQ(symbols.functions[0].address, 0x4000u);

  Register("mylib", 2, 0);
  EXPECT_EQ(VersionsOf("mylib"), (Versions{{1, 3}, {2, 0}}));
  EXPECT_EQ(symbols.sources, std::vector<std::string>(4, "IRX Export Table"));
}

TEST_F(IrxRegistrationTest, ReleaseRemovesOnlyTheExactVersion)
{
  Register("mylib", 1, 1);
  Release("mylib", 1, 2);
  EXPECT_EQ(VersionsOf("mylib"), (Versions{{1, 1}}));
  Release("mylib", 1, 1);
  EXPECT_TRUE(VersionsOf("mylib").empty());
  EXPECT_TRUE(symbols.functions.empty());
}

TEST_F(IrxRegistrationTest, ExportsAreNamedByIndexUpToTheFirstZeroWord)
{
  Register("ioman", 1, 1, {0x100, 0x104, 0x108, 0x10C, 0x110});
  EXPECT_EQ(symbols.FunctionNames(), (std::vector<std::string>{"ioman[00]::start", "ioman[01]::unkn_01",
                                                               "ioman[02]::shutdown", "ioman[03]::unkn_03",
                                                               "ioman[04]::open"}));
  std::vector<uint32_t> forty;
  for (uint32_t i = 0; i < 40; i++)
    forty.push_back(0x5000 + 4 * i);
  Register("lib", 1, 0, forty);
  const std::vector<std::string> names = symbols.FunctionNames();
  ASSERT_EQ(names.size(), 45u);
  EXPECT_EQ(names[5], "lib[00]::start");
  EXPECT_EQ(names[44], "lib[39]::unkn_39");
  EXPECT_EQ(symbols.functions[44].address, 0x5000u + 4 * 39);

  Register("thsemap", 1, 1, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(symbols.FunctionNames().back(), "thsemap[06]::SignalSema");
}

TEST_F(IrxRegistrationTest, HandleExhaustionEndsTheNamingQuietly)
{
  symbols.function_limit = 2;
  Register("sysmem", 1, 1, {0x10, 0x20, 0x30, 0x40});
  EXPECT_EQ(symbols.functions.size(), 2u);
  EXPECT_EQ(VersionsOf("sysmem"), (Versions{{1, 1}}));
}

TEST_F(IrxRegistrationTest, SettingOffCreatesNothingButReleaseStillRuns)
{
  Register("mylib", 1, 1);
  g_emulator_config.DebuggerAnalysis.GenerateSymbolsForIRXExports = false;
  Register("other", 1, 1);
  EXPECT_TRUE(VersionsOf("other").empty());
  EXPECT_EQ(symbols.sessions, 1);
  Release("mylib", 1, 1);
  EXPECT_EQ(symbols.sessions, 2);
  EXPECT_TRUE(VersionsOf("mylib").empty());
}

TEST_F(IrxRegistrationTest, ThreadAndModuleListHeadsFollowTheRegistration)
{
  // Export 3 of "thbase" points at the two instructions that load the list's address.
  iopWriteMem32(0x3F0, 0x8100);
  iopWriteMem32(0x8100 - 8, 0x49497350);
  iopWriteMem32(0x8100 - 4, 0x64616F6C);
  iopWriteMem32(0x9000, 0x3C020001);
  iopWriteMem32(0x9004, 0x2442F000);
  Register("thbase", 1, 1, {0x100, 0x104, 0x108, 0x9000});
  EXPECT_EQ(iopThreadListAddress, (0x3C020001u << 16) + 0xF000 + 0x42C);
  EXPECT_EQ(iopModuleListAddress, 0x8100u - 8 + 24 + 16);

  Register("thbase", 1, 2, {0x100, 0x104, 0x108, 0x9000});
  EXPECT_EQ(iopThreadListAddress, (0x3C020001u << 16) + 0xF000 + 0x42C + 4);

  // Without the marker the head lies 16 bytes below the pointer.
  iopWriteMem32(0x8100 - 8, 0);
  Register("other", 1, 1);
  EXPECT_EQ(iopModuleListAddress, 0x8100u - 32 + 16);
}

} // namespace
