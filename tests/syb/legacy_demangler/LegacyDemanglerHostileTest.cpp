// Names made to hurt: deep nesting, huge counts, runaway repeats and back references, cut-off
// names and byte mutations, in every style. Each must come back as a text or null, quickly and
// without touching memory it does not own (this program also runs under AddressSanitizer).
#include "syb/legacy_demangler/LegacyDemanglerCases.h"
#include "syb/legacy_demangler/LegacyNameGenerator.h"

#include "syb/legacy_demangler/legacy_demangler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kAllStyles[] = {syb::LEGACY_STYLE_AUTO, syb::LEGACY_STYLE_GNU, syb::LEGACY_STYLE_LUCID,
                              syb::LEGACY_STYLE_ARM,  syb::LEGACY_STYLE_HP,  syb::LEGACY_STYLE_EDG,
                              syb::LEGACY_STYLE_GNAT, syb::LEGACY_STYLE_JAVA, syb::LEGACY_STYLE_DLANG};

std::string repeated(const std::string& piece, int times)
{
  std::string text;
  text.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; i++)
    text += piece;
  return text;
}

// Demangles the name in every style, with and without argument lists, and drops the results.
void demangle_in_every_style(const std::string& name)
{
  for (int style : kAllStyles)
    for (int options : {0, PQ})
      std::free(syb::legacy_demangle(name.c_str(), options | style));
  std::free(syb::legacy_demangle_operator(name.c_str(), PQ));
}

struct HostileName
{
  const char* what;
  std::string name;
};

TEST(LegacyDemanglerHostile, DeepNestingIsRefused)
{
  constexpr int kDepth = 100000;
  const HostileName names[] = {
    {"class templates", "f__F" + repeated("t3Foo1Z", kDepth) + "i"},
    {"template-template parameter lists", "f__Ft3Foo1" + repeated("z1", kDepth) + "Z3Bar"},
    {"qualified names", "f__F" + repeated("Q1", kDepth) + "3Foo"},
    {"function types", "f__F" + repeated("PF", kDepth) + "i" + repeated("_v", kDepth)},
    {"member function pointers", "f__F" + repeated("PM3FooF", kDepth) + "i" + repeated("_v", kDepth)},
    {"template value expressions", "f__t3Foo1i" + repeated("E", kDepth) + "1"},
    {"array bounds", "f__F" + repeated("AE", kDepth) + "1"},
    {"thunks", repeated("__thunk_1_", kDepth) + "foo__Fi"},
  };
  for (const HostileName& hostile : names)
  {
    SCOPED_TRACE(hostile.what);
    EXPECT_EQ(demangled(hostile.name.c_str(), PQ), "(null)");
    EXPECT_EQ(demangled(hostile.name.c_str(), PQ | syb::LEGACY_STYLE_EDG), "(null)");
  }
}

TEST(LegacyDemanglerHostile, NestedSymbolArgumentsAreBounded)
{
  // A template whose pointer argument is a whole name holding such a template, and so on: each
  // level is demangled by a fresh call, which counts on from its caller's nesting depth and
  // charges the same budget.
  std::string name = "f__Fi";
  for (int i = 0; i < 5000; i++)
    name = "f__t3Foo1Pv" + std::to_string(name.size()) + name;
  EXPECT_EQ(demangled(name.c_str(), PQ), "(null)");
}

TEST(LegacyDemanglerHostile, CountsBeyondTheirRangeFail)
{
  for (const char* count : {"2147483648", "4294967296", "99999999999999999999"})
  {
    const std::string n = count;
    const HostileName names[] = {
      {"class name length", "f__" + n + "Foo"},
      {"qualifier count", "f__Q_" + n + "_3Foo"},
      {"template name length", "f__t" + n + "Foo1Zi"},
      {"template argument count", "f__t3Foo" + n + "_Zi"},
      {"integral template value", "f__t3Foo1i" + n},
      {"template symbol length", "f__t3Foo1Pv" + n + "bar"},
      {"repeat count", "f__Fin" + n + "_"},
      {"back reference repeats", "f__FiN" + n + "_0"},
      {"back reference index", "f__FiT" + n + "_"},
      {"template parameter index", "f__FX_" + n + "_1"},
      {"class prefix index", "f__FK_" + n + "_"},
      {"base name index", "f__FB" + n + "_"},
      {"thunk delta", "__thunk_" + n + "_foo__Fi"},
      {"virtual table piece", "_vt$" + n + "Foo"},
      {"static member class", "_" + n + "Foo$bar"},
      {"ARM virtual table piece", "__vtbl__" + n + "Foo"},
      {"ARM class template count", "Foo__pt__" + n + "_i"},
    };
    for (const HostileName& hostile : names)
    {
      SCOPED_TRACE(std::string(hostile.what) + " " + count);
      EXPECT_EQ(demangled(hostile.name.c_str(), PQ | syb::LEGACY_STYLE_GNU), "(null)");
      demangle_in_every_style(hostile.name);
    }
  }
}

TEST(LegacyDemanglerHostile, RunawayRepeatsAndReferencesGiveNullQuickly)
{
  // Each of these would ask for gigabytes of text or table entries.
  std::string doubling = "f__Fi";
  for (int i = 1; i <= 40; i++)
  {
    const std::string index = std::to_string(i - 1) + (i - 1 >= 10 ? "_" : "");
    doubling += "PFT" + index + "T" + index + "_v";
  }
  const HostileName names[] = {
    {"repeat count", "f__Fin2147483647_"},
    {"back reference repeats", "f__FiN2147483647_0"},
    {"function template arguments", "f__H2147483647_Zi_v"},
    {"qualifiers", "f__FQ_2147483647_"},
    {"template-template parameters", "f__t3Foo1z2147483647_"},
    {"back references that double at every level", doubling},
    {"separator retries", "f" + repeated("__x", 30000) + "__"},
  };
  for (const HostileName& hostile : names)
  {
    SCOPED_TRACE(hostile.what);
    EXPECT_EQ(demangled(hostile.name.c_str(), PQ), "(null)");
    EXPECT_EQ(demangled(hostile.name.c_str(), 0), "(null)");
  }
}

TEST(LegacyDemanglerHostile, CutOffNamesOfTheCaseTables)
{
  for (std::span<const LegacyCase> cases : {kGnuNameCases, kSignatureAndTypeCases, kOtherStyleCases, kGnatNameCases})
  {
    for (const LegacyCase& c : cases)
    {
      const std::string name = c.name;
      for (std::size_t length = 0; length <= name.size(); length++)
        demangle_in_every_style(name.substr(0, length));
    }
  }
}

TEST(LegacyDemanglerHostile, MutatedNamesInEveryStyle)
{
  LegacyNameGenerator generator(4242);
  for (int i = 0; i < 2000; i++)
  {
    demangle_in_every_style(generator.mutate(generator.cxx_name()));
    if (i % 4 == 0)
      demangle_in_every_style(generator.mutate(generator.gnat_name()));
  }
}

} // namespace
