#include "syb/legacy_demangler/LegacyDemanglerCases.h"

#include "syb/legacy_demangler/legacy_demangler.h"

#include <cstdlib>
#include <memory>

namespace {

// Default style: names without a Rust or Itanium reading reach the GNU v2 grammar.
const LegacyCase kGnuNames[] = {
  {"foo__3Bar", P, "Bar::foo(void)"},
  {"foo__3Bar", 0, "Bar::foo"}, // no argument list without LEGACY_OPT_PARAMS
  {"foo__3Bari", P, "Bar::foo(int)"},
  {"__3Bar", P, "Bar::Bar(void)"},
  {"_$_3Bar", P, "Bar::~Bar(void)"},
  {"_._3Bar", P, "Bar::~Bar(void)"},
  {"_vt$3Bar", P, "Bar virtual table"},
  {"_vt$Q23Foo3Bar", P, "Foo::Bar virtual table"},
  {"_3Bar$baz", P, "Bar::baz"},
  {"_14_GLOBAL_$N$foo$bar", P, "{anonymous}::bar"},
  {"_GLOBAL_$I$foo", P, "global constructors keyed to foo"},
  {"_GLOBAL_.D.foo__3Bar", P, "global destructors keyed to Bar::foo(void)"},
  {"_imp__foo__3Bar", P, "import stub for Bar::foo(void)"},
  {"__thunk_4__foo__3Bar", P, "virtual function thunk (delta:-4) for Bar::_foo(void)"},
  {"__thunk_8_foo__3Bari", P, "virtual function thunk (delta:-8) for Bar::foo(int)"},
  {"__ti3Bar", P, "Bar type_info node"},
  {"__tft3Foo1Zi", P, "Foo<int> type_info function"},
  {"__pl__3BarRC3Bar", PQ, "Bar::operator+(Bar const &)"},
  {"__opi__3Bar", P, "Bar::operator int(void)"},
  {"type$Pc__3Bar", P, "Bar::operator char *(void)"},
  {"op$assign_minus__3Bar", P, "Bar::operator-=(void)"},
  {".__3Bar", P, nullptr},           // a function name of just "." fails
  {"foo___3Bar", P, "Bar::foo_(void)"}, // a run of three underscores: its last two separate
  {"a__b__3Bar", P, "Bar::a__b(void)"}, // the first separator that gives a signature wins
  {"get__Q23Foo3Bar", P, "Foo::Bar::get(void)"},
  {"__Q23Foo3Bar", P, "Foo::Bar::Bar(void)"},
  {"_$_Q23Foo3Bar", P, "Foo::Bar::~Bar(void)"},
  {"foo__C3Bar", P, "Bar::foo(void) const"},
  {"foo__S3Bari", P, "Bar::foo(int) static"},
  {"bar__3foo", P, "foo::bar(void)"},
  {"_Z3fooi", P, "foo(int)"}, // the Itanium reading comes first under the default style
  {"", P, nullptr},
};

const LegacyCase kSignaturesAndTypes[] = {
  {"foo__FPFi_v", P, "foo(void (*)(int))"},
  {"foo__FiT0", P, "foo(int, int)"},
  {"foo__FiN20", P, "foo(int, int, int)"},
  {"foo__Fin2", P, "foo(int, int, int)"},
  {"foo__Fin3T0", P, "foo(int, int, int, int, int)"}, // pending repeats come before the reference
  {"foo__Fie", P, "foo(int,...)"},
  {"foo__Fe", P, "foo(...)"},
  {"foo__FT0", P, nullptr}, // a back reference into the argument being read
  {"foo__FRCi", PQ, "foo(int const &)"},
  {"foo__FRCi", P, "foo(int &)"},
  {"foo__FUCi", PQ, "foo(const unsigned int)"},
  {"foo__FOi", P, "foo(int &&)"},
  {"foo__FPA10_i", P, "foo(int (*)[10])"},
  {"foo__FPM3BarCFi_v", PQ, "foo(void (Bar::*)(int) const)"},
  {"foo__FPMQ23Foo3BarFi_v", P, "foo(void (Foo::Bar::*)(int))"},
  {"foo__FI10", P, "foo(int16_t)"},
  {"foo__FI_20_", P, "foo(int32_t)"},
  {"foo__FI_000000000000000000000000000000000020_", P, "foo(int32_t)"},   // 36 characters
  {"foo__FI_0000000000000000000000000000000000020_", P, nullptr},        // 37 characters
  {"foo__FUcScJd", P, "foo(unsigned char, signed char, __complex double)"},
  {"foo__t3Bar1Zi", P, "Bar<int>::foo(void)"},
  {"foo__t3Bar1Zt3Baz1Zi", P, "Bar<Baz<int> >::foo(void)"},
  {"foo__t3Bar1im5", P, "Bar<-5>::foo(void)"},
  {"foo__t3Bar1im0", P, "Bar<-0>::foo(void)"},
  {"foo__t3Bar1b1", P, "Bar<true>::foo(void)"},
  {"foo__t3Bar1c65", P, "Bar<'A'>::foo(void)"},
  {"foo__t3Bar1Pv3baz", P, "Bar<&baz>::foo(void)"},
  {"foo__t3Bar1Pi7baz__Fi", P, "Bar<&baz(int)>::foo(void)"},
  {"foo__t3Bar1Pv0", P, "Bar<0>::foo(void)"},
  {"foo__t3Bar2ZiZc", P, "Bar<int, char>::foo(void)"},
  {"foo__t3Bar1z1Z3Baz", P, "Bar<template <class> class Baz>::foo(void)"},
  {"foo__t3Bar1iEm3plm2W", P, "Bar<(-3 + -2)>::foo(void)"},
  {"foo__t3Bar0", P, nullptr}, // a template with no arguments
  {"__t3Bar1Zi", P, "Bar<int>::Bar(void)"},
  {"foo__H1Zi_X01_v", P, "void foo<int>(int)"},
  {"foo__H1Zc_X01_X01", P, "char foo<char>(char)"},
};

constexpr int ARM = syb::LEGACY_STYLE_ARM;
constexpr int HP = syb::LEGACY_STYLE_HP;
constexpr int EDG = syb::LEGACY_STYLE_EDG;
constexpr int LUCID = syb::LEGACY_STYLE_LUCID;

const LegacyCase kOtherStyles[] = {
  {"__vtbl__3Foo", P | ARM, "Foo virtual table"},
  {"__vtbl__3Foo__3Bar", P | ARM, "Bar::Foo virtual table"},
  {"__vtbl__9Foo", P | ARM, nullptr}, // a count past the end: no virtual table
  {"__ct__3FooFi", P | ARM, "Foo::Foo(int)"},
  {"__dt__3FooFv", P | ARM, "Foo::~Foo(void)"},
  {"__3foo", P | ARM, "foo"}, // a local variable
  {"__3foo", P | LUCID, "foo"},
  {"f__FiT1", P | ARM, "f(int, int)"}, // back references count from 1
  {"f__3FooFi", P | ARM, "Foo::f(int)"},
  {"f__3FooFi", P | LUCID, "Foo::f(int)"},
  {"f__15Foo__pt__5_3BarFv", P | ARM, "Foo<Bar>::f(void)"},
  {"Foo__pt__5_3Bar", P | ARM, "Foo<Bar>"},
  {"Foo__pt__5_XiL1", P | ARM, "Foo<(int)1>"},
  {"Foo__pt__4_L-5", P | ARM, "Foo<-5>"},
  {"Foo__pt__4_L+5", P | ARM, "Foo<5>"},
  {"Foo__pt__1_", P | ARM, "Foo<>"},
  {"Foo__pt__1_", 0 | ARM, "Foo<>"}, // template arguments are printed without LEGACY_OPT_PARAMS
  {"Foo__tm__2_i", P | EDG, "Foo<int>"},
  {"f__12Foo__tm__2_iFv", P, "Foo<int>::f(void)"}, // the default style knows the EDG forms
  {"f__12Foo__ps__2_iFv", P, "Foo<int>::f(void)"},
  {"f__12Foo__pt__2_iFv", P, "Foo<int>::f(void)"},
  {"f__9Foo__S2_iFv", P, "Foo<int>::f(void)"},
  {"f__12Foo__pt__2_iFv", P | syb::LEGACY_STYLE_GNU, "Foo__pt__2_i::f(void)"},
  {"f__3FooFi_i", P | EDG, "Foo::f(int)"}, // the return type is read and dropped
  {"__std__foo", P | ARM, "global destructors keyed to foo"},
  {"__sti__foo", P | HP, "global constructors keyed to foo"},
  {"f__3FooXSN5_Fv", P | HP, "Foo<-5>::f(void)"},
  {"f__3FooXUP5_Fv", P | HP, "Foo<5U>::f(void)"},
  {"f__3FooXSM_Fv", P | HP, "Foo<-2147483648>::f(void)"},
  {"f__3FooXTiSP2_Fv", P | HP, "Foo<int,2>::f(void)"},
  {"f__3FooXA3bar_Fv", P | HP, "Foo<&bar>::f(void)"},
  {"f__XTi_Fi", P | HP, "f<int>(int)"},
  {"f__3FooL12_Fv", P | HP, "Foo::f(void)"},
  {"f__3FooL12Fv", P | EDG, nullptr}, // local classes are HP's
  {"f__Q23Foo3BarFv", P | EDG, "Foo::Bar::f(void)"},
  {"__ct__Q23Foo3BarFv", P | EDG, "Foo::Bar::(void)"}, // EDG qualifiers name no constructor
};

constexpr int GNAT = syb::LEGACY_STYLE_GNAT;

const LegacyCase kGnatNames[] = {
  {"pkg__proc", GNAT, "pkg.proc"},
  {"_ada_main", GNAT, "main"},
  {"pkg__Oadd", GNAT, "pkg.\"+\""},
  {"pkg__t__2", GNAT, "pkg.t"},
  {"pkg__proc.3", GNAT, "pkg.proc"},
  {"pkg___elabb", GNAT, "pkg'Elab_Body"},
  {"pkg___assign", GNAT, "pkg.\":=\""},
  {"pkg__typSR", GNAT, "pkg.typ'Read"},
  {"pkg__typDF", GNAT, "pkg.typ.Finalize"},
  {"pkg__taskTKB", GNAT, "pkg.task"},
  {"pkg__taskTK__entry", GNAT, "pkg.task.entry"},
  {"pkg__procXnb__inner", GNAT, "pkg.proc.inner"},
  {"pkg__obj_E12s", GNAT, "pkg.obj"},
  {"pkg__objE", GNAT, "<pkg__objE>"}, // an exception name
  {"pkg___other", GNAT, "<pkg___other>"},
  {"Foo", GNAT, "<Foo>"},
  {"<Foo>", GNAT, "<Foo>"},
};

} // namespace

const std::span<const LegacyCase> kGnuNameCases(kGnuNames);
const std::span<const LegacyCase> kSignatureAndTypeCases(kSignaturesAndTypes);
const std::span<const LegacyCase> kOtherStyleCases(kOtherStyles);
const std::span<const LegacyCase> kGnatNameCases(kGnatNames);

std::string demangled(const char* name, int options)
{
  std::unique_ptr<char, decltype(&std::free)> text(syb::legacy_demangle(name, options), &std::free);
  return text ? text.get() : "(null)";
}
