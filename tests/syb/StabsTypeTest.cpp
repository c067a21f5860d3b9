#include "syb/stabs.h"

#include "StabsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kTruncated = syb::STABS_TRUNCATED_MESSAGE;

} // namespace

const std::vector<StabsCase> kStabsSymbolAndTypeCases = {
  {SYMBOL, "int:t1=r1;-2147483648;2147483647;", true, "t int 'int'^(-1,1)=r((-1,1);-2147483648;2147483647)"},
  {SYMBOL, "x:(0,1)", true, "_ x ^(0,1)"}, // no descriptor written
  {SYMBOL, "x:t1", true, "t x 'x'^(-1,1)"},
  {SYMBOL, "x:1junk", true, "_ x ^(-1,1)", "junk"}, // what is left is the caller's concern
  {SYMBOL, "Foo:Tt2=s4a:1,0,32;;", true, "T Foo 'Foo'^(-1,2)=s(4||a/0/(-1,1)@0,32|)"},
  {SYMBOL, "e:T3=eRED:0,GREEN:1,;", true, "T e 'e'^(-1,3)=e(0 RED,1 GREEN)"},
  // A 't' symbol renames its top-level type; a nested cross reference keeps its identifier.
  {SYMBOL, "x:t4=xsBar:", true, "t x 'x'^(-1,4)=x(s Bar)"},
  {SYMBOL, "p:t5=*6=xsBar:", true, "t p 'p'^(-1,5)=*('Bar'(-1,6)=x(s Bar))"},
  {SYMBOL, "q:Q1", false, "Invalid symbol descriptor 'Q'."},
  {SYMBOL, "q:", false, "Unexpected end of input."},
  {SYMBOL, "T:Tt", false, "Unexpected end of input."},
  {SYMBOL, "q", false, kTruncated},
  // Identifiers: brackets and quoted characters hide the colon.
  {SYMBOL, "Foo<a::b>:t5=6", true, "t Foo<a::b> 'Foo<a::b>'^(-1,5)=ref((-1,6))"},
  {SYMBOL, "op':'x:t7=8", true, "t op':'x 'op':'x'^(-1,7)=ref((-1,8))"},
  {SYMBOL, "q'''b:1", true, "_ q'''b ^(-1,1)"},
  {SYMBOL, "op':'", false, kTruncated},
  {SYMBOL, "op':", false, kTruncated},
  {SYMBOL, "a>:b:1", false, kTruncated},
  // Suffixes.
  {SYMBOL, "f:F7=f1,inner,outer", true, "F f ^(-1,7)=f((-1,1))"},
  {SYMBOL, "f:f7=f1,inner,outer,more", true, "f f ^(-1,7)=f((-1,1))", ",more"},
  {SYMBOL, "f:F7=f1,inner", false, "Expected ',' in nested function suffix, got '"},
  {SYMBOL, "n:(0,1);l(#8,#16)", true, "_ n ^(0,1)"},
  {SYMBOL, "n:(0,1);l(8,16)", false, "Expected '#' in live range suffix, got '8' (38)"},
  {SYMBOL, "n:(0,1);l(#x", false, "Failed to parse live range suffix."},
  {SYMBOL, "n:(0,1);l(#8,#16", false, "Expected ')' in live range suffix, got '"},
  {SYMBOL, "x:t1=-16;", true, "t x 'x'^(-1,1)=-(16)"}, // the '-' is the descriptor, not a sign
  // Type numbers.
  {TYPE, "(-1,5)", true, "(-1,5)"},
  {TYPE, "( 1, 2)", true, "(1,2)"},
  {TYPE, "4294967297", true, "(-1,1)"}, // the low 32 bits
  {TYPE, "(99999999999999999999,-3)", true, "(-1,-3)"}, // clamped to 64 bits first
  {TYPE, "(x,1)", false, "Failed to parse type number (file index)."},
  {TYPE, "(1,x)", false, "Failed to parse type number (type index)."},
  {TYPE, "(1;2)", false, "Expected ',' in type number, got ';' (3b)"},
  {TYPE, "(1,2", false, "Expected ')' in type number, got '"}, // the message stops at the NUL
  {TYPE, "", false, "Unexpected end of input."},
  {TYPE, "1=", false, "Unexpected end of input."},
  {TYPE, "1=%", false, "Invalid type descriptor '%' (25)."},
  {TYPE, "1=\xEF" "2", true, "(-1,1)=ref((-1,2))"},
  {TYPE, "1=\xEE" "2", false, "Invalid type descriptor '\xEE' (ee)."},
  // One nested type.
  {TYPE, "&1", true, "&((-1,1))"},
  {TYPE, "*1", true, "*((-1,1))"},
  {TYPE, "B1", true, "B((-1,1))"},
  {TYPE, "k1", true, "k((-1,1))"},
  {TYPE, "f1", true, "f((-1,1))"},
  {TYPE, "ar1;0;9;1", true, "a(r((-1,1);0;9),(-1,1))"},
  // Built-ins and ranges.
  {TYPE, "-x", false, "Failed to parse built-in."},
  {TYPE, "-16", false, "Expected ';' in builtin, got '"},
  {TYPE, "R3;8;0;", true, "R(3,8)"},
  {TYPE, "R", false, "Failed to parse floating point built-in class."},
  {TYPE, "R3;", false, "Failed to parse floating point built-in."},
  {TYPE, "R3;8;", false, "Failed to parse floating point built-in."},
  {TYPE, "R3;8;0", false, "Expected ';' in floating point builtin, got '"},
  {TYPE, "r1;;;", true, "r((-1,1);;)"}, // bounds are text, checked later
  {TYPE, "r1;0000000000000;0037777777777;", true, "r((-1,1);0000000000000;0037777777777)"},
  {TYPE, "r1", false, "Expected ';' in range type descriptor, got '"},
  {TYPE, "r1;0", false, "Failed to parse low part of range."},
  {TYPE, "r1;0;5", false, "Failed to parse high part of range."},
  // Enumerations.
  {TYPE, "e;", true, "e()"},
  {TYPE, "e:5,;", true, "e(5 )"},
  {TYPE, "eA:1;", false, "Expected ',' in enum, got ';' (3b)"},
  {TYPE, "eA", false, "Failed to parse enum field name."},
  {TYPE, "eA:x,", false, "Failed to parse enum value."},
  // Cross references.
  {TYPE, "xeColour:", true, "'Colour'x(e Colour)"},
  {TYPE, "xuU<a::b>:", true, "'U<a::b>'x(u U<a::b>)"},
  {TYPE, "x", false, "Failed to parse cross reference type."},
  {TYPE, "xq", false, "Invalid cross reference type 'q'."},
  {TYPE, "xsFoo", false, kTruncated},
  // Methods.
  {TYPE, "#(0,1),(0,2),(0,3);", true, "#((0,1),(0,2);(0,3))"},
  {TYPE, "##(0,2);", true, "#(-,(0,2);)"},
  {TYPE, "#(0,1),(0,2)", true, "#((0,1),(0,2);)"},
  {TYPE, "#(0,1),(0,2)x", false, "Expected ',' in method, got 'x' (78)"},
  {TYPE, "#(0,1)", false, "Expected ',' in method, got '"},
  // Attributes and pointers to data members.
  {TYPE, "@s8;(0,1)", true, "@(8,(0,1))"},
  {TYPE, "@(0,1),(0,2)", true, "mp((0,1),(0,2))"},
  {TYPE, "@(0,1);", false, "Expected ',' in pointer to non-static data member, got ';' (3b)"},
  {TYPE, "@x", false, "Weird value following '@' type descriptor."},
  {TYPE, "@s;1", false, "Failed to parse type attribute."},
  {TYPE, "@s8(0,1)", false, "Expected ';' in type attribute, got '(' (28)"},
};

TEST(SybStabsTypes, SymbolsAndTypesParseIntoTheirRecordsOrFailWithTheirMessage)
{
  ExpectStabsCases(kStabsSymbolAndTypeCases);
}

TEST(SybStabsTypes, ThirteenSymbolDescriptorsAreAccepted)
{
  for (int c = 1; c < 256; c++)
  {
    if (c == 't' || (c >= '0' && c <= '9') || c == '(')
      continue;
    const std::string input = std::string("v:") + static_cast<char>(c) + "1";
    SCOPED_TRACE(c);
    const StabsParse parsed = ParseStabs(SYMBOL, input.c_str());
    const bool accepted = std::string("FGPSTV_afprv").find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(parsed.ok, accepted) << parsed.text;
    if (accepted)
    {
      EXPECT_EQ(parsed.text.substr(0, 4), std::string(1, static_cast<char>(c)) + " v ");
    }
  }
  // 't' is the thirteenth; "tt" skips the second.
  EXPECT_EQ(ParseStabs(SYMBOL, "v:t1").text, "t v 'v'^(-1,1)");
  EXPECT_EQ(ParseStabs(SYMBOL, "v:tt1").text, "t v 'v'^(-1,1)");
}

TEST(SybStabsTypes, NumberedRecordsAreRegisteredFirstDefinitionFirst)
{
  const char* first = "p:t1=*2=*1";
  const char* second = "q:t2=k3=f1";
  auto outer = syb::read_stabs_symbol(first);
  auto other = syb::read_stabs_symbol(second);
  ASSERT_TRUE(outer.success() && other.success());

  syb::StabsTypeMap map;
  outer->type->register_numbered_types(map);
  other->type->register_numbered_types(map);

  // The bare reference (-1,1) at the bottom of the first tree is not a definition, and the second
  // tree's (-1,2) loses to the first's.
  const syb::StabsType& pointer = *outer->type;
  const syb::StabsType& inner = *pointer.downcast<syb::StabsPointerType>().pointee_type;
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at({-1, 1}), &pointer);
  EXPECT_EQ(map.at({-1, 2}), &inner);
  EXPECT_EQ(map.at({-1, 3}), other->type->downcast<syb::StabsConstQualifierType>().qualified_type.get());
}

TEST(SybStabsTypesDeathTest, DowncastToAnotherKindAborts)
{
  const char* input = "1=*2";
  auto pointer = syb::read_stabs_type(input);
  ASSERT_TRUE(pointer.success());
  EXPECT_DEATH((void)(*pointer)->downcast<syb::StabsArrayType>(), "descriptor == SubType::DESCRIPTOR");
  const char* bare = "2";
  auto reference = syb::read_stabs_type(bare);
  ASSERT_TRUE(reference.success());
  EXPECT_DEATH((void)(*reference)->downcast<syb::StabsPointerType>(), "descriptor == SubType::DESCRIPTOR");
}
