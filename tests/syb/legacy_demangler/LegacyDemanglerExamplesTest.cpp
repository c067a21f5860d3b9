// The demangler's rules, case by case: GNU v2 special names, function names, signatures,
// templates and types; the ARM, HP, EDG and Lucid forms; GNAT names; operator names; and the
// newer schemes it hands to libiberty.
#include "syb/legacy_demangler/LegacyDemanglerCases.h"

#include "syb/legacy_demangler/legacy_demangler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <span>
#include <string>

namespace {

std::string operator_name(const char* name)
{
  std::unique_ptr<char, decltype(&std::free)> text(syb::legacy_demangle_operator(name, P), &std::free);
  return text ? text.get() : "(null)";
}

void expect_cases(std::span<const LegacyCase> cases)
{
  for (const LegacyCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(demangled(c.name, c.options), c.expected ? c.expected : "(null)");
  }
}

TEST(LegacyDemangler, GnuNamesReadAsTheirParts)
{
  expect_cases(kGnuNameCases);
}

TEST(LegacyDemangler, SignaturesTemplatesAndTypesRead)
{
  expect_cases(kSignatureAndTypeCases);
}

TEST(LegacyDemangler, OtherStylesReadTheirForms)
{
  expect_cases(kOtherStyleCases);
}

TEST(LegacyDemangler, GnatNamesReadAsAdaNames)
{
  expect_cases(kGnatNameCases);
}

TEST(LegacyDemangler, OperatorNamesOfMemberFunctionLists)
{
  EXPECT_EQ(operator_name("__pl"), "operator+");
  EXPECT_EQ(operator_name("__apl"), "operator+=");
  EXPECT_EQ(operator_name("__nw"), "operator new");
  EXPECT_EQ(operator_name("op$assign_plus"), "operator+=");
  EXPECT_EQ(operator_name("op$plus"), "operator+");
  EXPECT_EQ(operator_name("type$i"), "operator int");
  EXPECT_EQ(operator_name("__opi"), "operator int");
  EXPECT_EQ(operator_name("__opPCc"), "operator char *");
  EXPECT_EQ(operator_name("__xy"), "(null)");
  EXPECT_EQ(operator_name("__plx"), "(null)");
  EXPECT_EQ(operator_name("op$nothing"), "(null)");
  EXPECT_EQ(operator_name("foo"), "(null)");
}

TEST(LegacyDemangler, NestingBeyondTheLimitIsRefusedUnlessLifted)
{
  // Each level is a qualified name whose one qualifier is a type: two nested readers.
  const auto nested = [](int levels) {
    std::string name = "f__F";
    for (int i = 0; i < levels; i++)
      name += "Q1";
    return name + "3Foo";
  };
  EXPECT_EQ(demangled(nested(1000).c_str(), P), "f(Foo)");
  EXPECT_EQ(demangled(nested(1100).c_str(), P), "(null)");
  EXPECT_EQ(demangled(nested(1100).c_str(), P | syb::LEGACY_OPT_NO_DEPTH_LIMIT), "f(Foo)");
}

TEST(LegacyDemangler, StyleTableListsTheStylesInOrder)
{
  constexpr const char* kNames[] = {"none", "auto",   "gnu",  "lucid", "arm",   "hp",
                                    "edg",  "gnu-v3", "java", "gnat",  "dlang", "rust"};
  for (int i = 0; i < syb::LEGACY_STYLE_COUNT; i++)
    EXPECT_STREQ(syb::style_table[i].name, kNames[i]);
  EXPECT_EQ(syb::style_table[0].bits, -1);
  EXPECT_EQ(syb::style_table[1].bits, syb::LEGACY_STYLE_DEFAULT);
}

TEST(LegacyDemangler, NewerSchemesGoToLibiberty)
{
  // Rust without the hash (that is libiberty's verbose form), D only in its own style.
  EXPECT_EQ(demangled("_ZN4core3fmt5Write9write_fmt17h0123456789abcdefE", P), "core::fmt::Write::write_fmt");
  EXPECT_EQ(demangled("_RNvCs1234_7mycrate3foo", P | syb::LEGACY_STYLE_RUST), "mycrate::foo");
  EXPECT_EQ(demangled("_D3foo3barFZv", P | syb::LEGACY_STYLE_DLANG), "foo.bar()");
  EXPECT_EQ(demangled("_D3foo3barFZv", P), "(null)");
  EXPECT_EQ(demangled("foo__3Bar", P | syb::LEGACY_STYLE_GNU_V3), "(null)");
  EXPECT_EQ(demangled("_Z3fooi", P | syb::LEGACY_STYLE_GNU), "(null)");
}

} // namespace
