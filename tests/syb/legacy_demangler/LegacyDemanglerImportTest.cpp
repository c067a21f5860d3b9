#include "syb/legacy_demangler/legacy_demangler.h"
#include "syb/symbol_database.h"
#include "syb/SymbolTestSupport.h"

#include <gtest/gtest.h>

// The importers take the legacy demangler through the demangler callbacks: imported GNU names
// are stored demangled and keep their mangled form as the raw name.
TEST(LegacyDemanglerImport, ImportedGnuNamesAreStoredDemangled)
{
  syb::SymbolDatabase database;
  const syb::SymbolHandle source = AddTestSource(database);
  syb::DemanglerCallbacks demanglers;
  demanglers.demangle_name = syb::legacy_demangle;
  demanglers.demangle_operator_name = syb::legacy_demangle_operator;

  struct Case { const char* mangled; syb::ImporterFlags flags; const char* name; };
  const Case cases[] = {
    {"foo__3Bari", syb::DEMANGLE_PARAMETERS, "Bar::foo(int)"},
    {"foo__3Bari", syb::NO_IMPORTER_FLAGS, "Bar::foo"},
    {"main", syb::DEMANGLE_PARAMETERS, "main"}, // not mangled: kept as it is
  };
  syb::u32 address = 0x1000;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mangled);
    const auto function = database.function_list.add_imported_symbol(c.mangled, source, nullptr, address += 0x10,
                                                                      c.flags, demanglers);
    ASSERT_TRUE(function.success());
    EXPECT_EQ((*function)->m_symbol_name, c.name);
    EXPECT_EQ((*function)->raw_name_or_name(), c.mangled);
  }
}
