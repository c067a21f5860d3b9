#include "syb/stabs.h"

#include "StabsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

// Descriptions: s(size|bases|fields|member functions|first base class); a base class is
// virtual/visibility/offset/type, a field name/visibility/type@offset,size or
// name/visibility/type:link, an overload type/visibility/qualifiers/modifier/vtable index/virtual
// type. Visibilities: 0 none, 1 private, 2 protected, 3 public, 4 public and optimised out.
const std::vector<StabsCase> kStabsStructureCases = {
  {TYPE, "s8a:1,0,32;b:2,32,32;;", true, "s(8||a/0/(-1,1)@0,32 b/0/(-1,2)@32,32|)"},
  {TYPE, "u8a:1,0,32;b:2,0,64;;", true, "u(8||a/0/(-1,1)@0,32 b/0/(-1,2)@0,64|)"},
  {TYPE, "s0;", true, "s(0|||)"},
  {TYPE, "s4", true, "s(4|||)"}, // the end of input ends every list
  // Base classes.
  {TYPE, "s4!1,020,(0,5);a:1,0,32;;", true, "s(4|0/3/0/(0,5)|a/0/(-1,1)@0,32|)"},
  {TYPE, "s8!2,100,(0,5);0232,(0,6);;", true, "s(8|1/1/0/(0,5) 0/3/32/(0,6)||)"},
  {TYPE, "s4!0,;", true, "s(4|||)"},
  {TYPE, "s4!-5,;", true, "s(4|||)"}, // a negative count reads no entry
  {TYPE, "u4!1,020,(0,5);", false, syb::STABS_TRUNCATED_MESSAGE}, // a union has no base class section
  {TYPE, "s4!1,220,(0,5);", false, "Failed to parse base class (virtual character)."},
  {TYPE, "s4!x", false, "Failed to parse base class count."},
  {TYPE, "s4!1;", false, "Expected ',' in base class section, got ';' (3b)"},
  {TYPE, "s4!1,03", false, "Failed to parse visibility character."},
  {TYPE, "s4!1,02x", false, "Failed to parse base class offset."},
  {TYPE, "s4!1,020;", false, "Expected ',' in base class section, got ';' (3b)"},
  {TYPE, "s4!1,020,1,", false, "Expected ';' in base class section, got ',' (2c)"},
  {TYPE, "s", false, "Failed to parse struct size."},
  {TYPE, "u", false, "Failed to parse struct size."},
  // Fields.
  {TYPE, "s4x:/1(0,1),0,32;;", true, "s(4||x/2/(0,1)@0,32|)"},
  {TYPE, "s4x:/0(0,1),0,8;y:/2(0,1),8,8;z:/9(0,1),16,8;;", true,
   "s(4||x/1/(0,1)@0,8 y/3/(0,1)@8,8 z/4/(0,1)@16,8|)"},
  {TYPE, "s4sv:/2(0,1):A_sv;;", true, "s(4||sv/3/(0,1):A_sv|)"},
  {TYPE, "s4$vf1:(0,12),0;;", true, "s(4||$vf1/0/(0,12)@0,0|)"},
  {TYPE, "s4:(0,1),0,32;;", true, "s(4||/0/(0,1)@0,32|)"}, // an empty name
  {TYPE, "s4$vf:1;", false, "Expected ',' in field type, got ';' (3b)"},
  {TYPE, "s4$v:1,8,", false, "Expected ';' in field offset, got ',' (2c)"},
  {TYPE, "s4a:1,x", false, "Failed to parse field offset."},
  {TYPE, "s4a:1,0;", false, "Expected ',' in field offset, got ';' (3b)"},
  {TYPE, "s4a:1,0,x", false, "Failed to parse field size."},
  {TYPE, "s4a:1,0,8,", false, "Expected ';' in field size, got ',' (2c)"},
  {TYPE, "s4a:1:foo", false, "Failed to parse static field type name."},
  {TYPE, "s4a:/x1,0,8;", false, "Failed to parse visibility character."},
  {FIELDS, "a:1;", false, "Expected ':' or ',', got ';' (3b)."},
  {FIELDS, "a:1", false, "Expected ':' or ',', got '"},
  {FIELDS, "a", false, syb::STABS_TRUNCATED_MESSAGE},
  // A structure nested in a field ends with its fields: its member function reader sees ','.
  {FIELDS, "a:s4b:1,0,32;;,0,32;", true, "a/0/s(4||b/0/(-1,1)@0,32|)@0,32"},
  {FIELDS, "f<a::b>:(0,1),0,8;", true, "f<a::b>/0/(0,1)@0,8"}, // a field name is read with its brackets
  // Member functions: the field list backs up to "name::".
  {TYPE, "s1foo::(0,10):A_foo;2A.;;", true, "s(1|||foo[(0,10)/3/-/0/-1/-])"},
  {TYPE, "s1foo::(0,10):A_foo;2A*0;(0,11);;;", true, "s(1|||foo[(0,10)/3/-/2/0/(0,11)])"},
  // The field list backs up over a name with a visibility too, but the member function reader
  // then expects "name::".
  {TYPE, "s4a:1,0,32;f:/0::(0,10):x;2A.;;", false, "Expected ':' in member function, got '/' (2f)"},
  {FUNCTIONS, "f::(0,1):a;2B.(0,2):b;1C?(0,3):c;0D.(0,4):;9?.;g::(0,5):e;2A.;", true,
   "f[(0,1)/3/c/0/-1/- (0,2)/2/v/1/-1/- (0,3)/1/cv/0/-1/- (0,4)/4/-/0/-1/-] g[(0,5)/3/-/0/-1/-]"},
  {FUNCTIONS, ":rest", true, "", ":rest"},
  {FUNCTIONS, ",rest", true, "", ",rest"},
  {FUNCTIONS, "foo:x", false, "Expected ':' in member function, got 'x' (78)"},
  {FUNCTIONS, "foo", false, "Failed to parse member function name."},
  {FUNCTIONS, "foo::(0,10)x", false, "Expected ':' in member function, got 'x' (78)"},
  {FUNCTIONS, "foo::(0,10):x", false, "Invalid member function identifier."},
  {FUNCTIONS, "foo::(0,10):x;5A.", false, "Failed to parse visibility character."},
  {FUNCTIONS, "foo::(0,10):x;2", false, "Failed to parse member function modifiers."},
  {FUNCTIONS, "foo::(0,10):x;2Z.", false, "Invalid member function modifiers."},
  {FUNCTIONS, "foo::(0,10):x;2A", false, "Failed to parse member function type."},
  {FUNCTIONS, "foo::(0,10):x;2Ax", false, "Invalid member function type."},
  {FUNCTIONS, "foo::(0,10):x;2A*x", false, "Failed to parse vtable index."},
  {FUNCTIONS, "foo::(0,10):x;2A*0,", false, "Expected ';' in virtual member function, got ',' (2c)"},
  {FUNCTIONS, "foo::(0,10):x;2A*0;(0,11)", false, "Expected ';' in virtual member function, got '"},
  // A member function name is read up to its first ':', brackets or not.
  {FUNCTIONS, "f<a::b>::(0,10):x;2A.;;", false, "Invalid type descriptor 'b' (62)."},
  // The first base class suffix follows the ';' that ends the member functions.
  {SYMBOL, "X:T1=s1f::(0,10):A_f;2A*0;(0,11);;;~%2;", true,
   "T X 'X'^(-1,1)=s(1|||f[(0,10)/3/-/2/0/(0,11)]|(-1,2))"},
  {SUFFIXED, "s4a:1,0,32;;~%2;", false, "Failed to parse member function name."},
  {SUFFIXED, "s4a:1,0,32;;;~%2;", true, "s(4||a/0/(-1,1)@0,32||(-1,2))"},
  {SUFFIXED, "s4a:1,0,32;;;~%2", false, "Expected ';' in first base class suffix, got '"},
  {SUFFIXED, "u4a:1,0,32;;;~%2;", true, "u(4||a/0/(-1,1)@0,32|)", "~%2;"}, // structures only
  {TYPE, "s4a:1,0,32;;;~%2;", true, "s(4||a/0/(-1,1)@0,32|)", "~%2;"}, // suffixes are a symbol's
};

TEST(SybStabsStructures, BodiesParseIntoBasesFieldsAndMemberFunctionsOrFailWithTheirMessage)
{
  ExpectStabsCases(kStabsStructureCases);
}

TEST(SybStabsStructures, MembersAreRegisteredBasesFieldsMemberFunctionsThenFirstBaseClass)
{
  // Each number is defined twice; the definition visited first stays. 5 is only referred to.
  const char* input = "s8!1,020,1=s4;;;a:1=*5,0,32;b:2=k5,32,32;f::2=#5,6=f5;:x;2A*0;7=B5;;;~%7=&5;";
  auto parsed = syb::read_stabs_type_with_suffixes(input);
  ASSERT_TRUE(parsed.success()) << parsed.failure().message;
  EXPECT_STREQ(input, "");
  syb::StabsTypeMap map;
  (*parsed)->register_numbered_types(map);
  std::string order;
  for (const auto& [number, type] : map)
    order += std::to_string(number.type_index) + static_cast<char>(*type->descriptor) + " ";
  EXPECT_EQ(order, "1s 2k 6f 7B ");
}
